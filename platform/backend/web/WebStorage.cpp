/*
 * Keeps one folder of Emscripten's in-memory file system in step with IndexedDB. Mount wraps the
 * FS calls that change files so that they set a dirty flag, then mounts IDBFS and reads the stored
 * copy in; cradle_storage_ready passes the outcome to the caller's callback. FlushIfChanged writes
 * the folder back when the flag is set. That state lives in Module.cradleStorage, which Mount
 * creates, so a flush before Mount does nothing.
 */
#include "platform/backend/web/WebStorage.h"

#include <emscripten.h>

#include "platform/engine/Log.h"

namespace {

void (*g_ready)(bool) = nullptr;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void cradle_storage_ready(int persistent) {
  if (!persistent) ENG_LOG_WARN("storage: IndexedDB is not available; progress lasts for this visit only");
  void (*ready)(bool) = g_ready;
  // Cleared before the call, so one Mount gets at most one callback and a Mount made from inside
  // that callback keeps its own pointer.
  g_ready = nullptr;
  if (ready) ready(persistent != 0);
}

// clang-format off
EM_JS(void, cradle_storage_mount, (const char* folderText), {
  var folder = UTF8ToString(folderText);
  var storage = Module.cradleStorage = {folder: folder, dirty: false, running: false, again: false, flushes: 0};
  var inside = function(path) { return path === folder || path.indexOf(folder + '/') === 0; };
  var mark = function(path) { if (inside(path)) storage.dirty = true; };
  // Every change to a file passes through one of these; each marks the folder as changed when it is inside.
  var watch = function(name, pathsOf) {
    var original = FS[name];
    FS[name] = function() { pathsOf.apply(null, arguments).forEach(mark); return original.apply(FS, arguments); };
  };
  var streamPath = function(stream) { return [stream && stream.path || ""]; };
  var fdPath = function(fd) { var s = FS.getStream(fd); return [s && s.path || ""]; };
  watch('write', streamPath);
  watch('ftruncate', fdPath);
  ['truncate', 'unlink', 'rmdir', 'mkdir'].forEach(function(name) { watch(name, function(p) { return [String(p)]; }); });
  watch('rename', function(from, to) { return [String(from), String(to)]; });
  storage.flush = function() {
    // persistent stays undefined until the first load has ended, so a flush cannot start while the
    // folder is still being read in.
    if (!storage.persistent || !storage.dirty) return;
    // A flush asked for during a save is only remembered; the handler below starts it, so two
    // saves never overlap.
    if (storage.running) { storage.again = true; return; }
    // Cleared before the save starts: a change made while it runs sets the flag again and goes out
    // with a later flush.
    storage.dirty = false;
    storage.running = true;
    FS.syncfs(false, function(error) {
      storage.running = false;
      if (error) { console.error('cradle: saving to IndexedDB failed: ' + error); storage.dirty = true; }
      else storage.flushes++;
      if (storage.again) { storage.again = false; storage.flush(); }
    });
  };
  var leaving = function() { storage.flush(); };
  window.addEventListener('pagehide', leaving);
  document.addEventListener('visibilitychange', function() { if (document.hidden) leaving(); });
  try { FS.mkdir(folder); } catch (e) {}
  try {
    if (!window.indexedDB) throw new Error('no indexedDB');
    FS.mount(IDBFS, {}, folder);
  } catch (e) {
    storage.persistent = false;
    // The timer lets Mount return before the callback runs, as it does when the load succeeds.
    setTimeout(function() { Module._cradle_storage_ready(0); }, 0);
    return;
  }
  FS.syncfs(true, function(error) {
    storage.persistent = !error;
    if (error) console.warn('cradle: reading IndexedDB failed: ' + error);
    storage.dirty = false;  // what was just loaded is already stored
    Module._cradle_storage_ready(storage.persistent ? 1 : 0);
  });
});

EM_JS(void, cradle_storage_flush, (), {
  if (Module.cradleStorage) Module.cradleStorage.flush();
});

EM_JS(int, cradle_storage_flushes, (), {
  return Module.cradleStorage ? Module.cradleStorage.flushes : 0;
});
// clang-format on

namespace eng {

void WebStorage::Mount(const std::string& folder, void (*ready)(bool persistent)) {
  g_ready = ready;
  cradle_storage_mount(folder.c_str());
}

void WebStorage::FlushIfChanged() { cradle_storage_flush(); }

int WebStorage::FlushCount() { return cradle_storage_flushes(); }

}  // namespace eng
