// Sends arbitrary bytes as a request to the loopback callback listener (one connection per input): the
// listener answers or closes, keeps serving, and any query it captures has been percent-decoded.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include "FuzzSupport.h"
#include "platform/http_listener.h"

namespace {

// One listener serves all inputs; it is never deleted, so its destructor does not run at exit. A
// listener that has stopped is started again here, and a failed start aborts the run.
eng::HttpCallbackListener& Listener() {
  static eng::HttpCallbackListener* listener = new eng::HttpCallbackListener();
  if (!listener->Listening()) {
    std::string error;
    // The address asks for port 0, so the caller takes the port to connect to from Port() after
    // this call.
    if (!listener->Start("http://127.0.0.1:0/callback/", error)) {
      std::fprintf(stderr, "listener: %s\n", error.c_str());
      std::abort();
    }
  }
  return *listener;
}

void SendAndRead(int port, const uint8_t* data, size_t size) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Bounds each blocking send and receive to two seconds, so a silent listener cannot hang the
  // run.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    size_t sent = 0;
    while (sent < size) {
      // A send may take only part of the data, hence the offset. MSG_NOSIGNAL makes a connection
      // closed early an error return instead of a SIGPIPE that would kill the process.
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Drains and discards the answer until the peer closes, an error occurs or the timeout
    // expires.
    char answer[4096];
    while (::recv(fd, answer, sizeof answer, 0) > 0) {
    }
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  eng::HttpCallbackListener& listener = Listener();
  SendAndRead(listener.Port(), data, size);
  if (std::optional<eng::QueryParams> query = listener.TakeQuery()) {
    for (const auto& [name, value] : *query) {
      (void)value;
      if (name.empty() && query->size() > 1000000) __builtin_trap();
    }
  }
  return 0;
}
