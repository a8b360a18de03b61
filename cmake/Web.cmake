# The browser build: the same engine, SDK and game compiled by Emscripten, with the web backend in place of
# SDL, libcurl and threads. scripts/web-build.sh prepares CRADLE_WEB_DEPS: Bullet's and SQLite's sources
# and links to the host's header-only libraries. Only what the page needs is built (no tests, tools, bench).

set(CRADLE_WEB_DEPS "" CACHE PATH "Folder with bullet/, sqlite/ and include/ made by scripts/web-build.sh")
if(NOT EXISTS "${CRADLE_WEB_DEPS}/bullet/src/btBulletDynamicsCommon.h" OR NOT EXISTS "${CRADLE_WEB_DEPS}/sqlite/sqlite3.c")
  message(FATAL_ERROR "web build: CRADLE_WEB_DEPS (${CRADLE_WEB_DEPS}) lacks the Bullet or SQLite sources; "
                      "build through scripts/web-build.sh")
endif()

# Exceptions are caught by the JSON loader; the small size cost buys the same error messages as on the desktop.
add_compile_options(-fexceptions)
# The routines resume each other by tail calls (coroutine symmetric transfer); browsers have them.
add_compile_options(-mtail-call)
# clang 14 asks for <coroutine>, which libc++ 13 does not have yet (platform/engine/coro.h picks the header).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-mtail-call)
add_link_options(-fexceptions)

# Bullet: only the three libraries the physics backend uses.
set(WEB_BULLET_SRC "${CRADLE_WEB_DEPS}/bullet/src")
file(GLOB_RECURSE web_bullet_sources "${WEB_BULLET_SRC}/LinearMath/*.cpp" "${WEB_BULLET_SRC}/BulletCollision/*.cpp"
     "${WEB_BULLET_SRC}/BulletDynamics/*.cpp")
# The parts no backend code reaches (multi-bodies, GImpact, MLCP, vehicles, characters) are left out.
list(FILTER web_bullet_sources EXCLUDE REGEX "/(Featherstone|MLCPSolvers|Vehicle|Character|Gimpact)/")
add_library(web_bullet STATIC ${web_bullet_sources})
# Bullet's sources compile together (its own one-file builds do so): batches share the header parsing.
set_target_properties(web_bullet PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 24)
target_include_directories(web_bullet SYSTEM PUBLIC "${WEB_BULLET_SRC}")
target_compile_options(web_bullet PRIVATE -w)

# SQLite: one thread; no WAL (it needs shared memory the browser's file system lacks), so the stores
# fall back to a rollback journal with full syncs, as they do on any file system without WAL.
add_library(web_sqlite STATIC "${CRADLE_WEB_DEPS}/sqlite/sqlite3.c")
target_include_directories(web_sqlite SYSTEM PUBLIC "${CRADLE_WEB_DEPS}/sqlite")
target_compile_definitions(web_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_WAL SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DQS=0)
target_compile_options(web_sqlite PRIVATE -w)

# Engine layer: the shared sources, the GL device (WebGL2 is OpenGL ES 3.0) and the web backend in place
# of the SDL window, libcurl and threads.
file(GLOB web_platform_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/platform/*.cpp" "${CMAKE_SOURCE_DIR}/platform/engine/*.cpp"
  "${CMAKE_SOURCE_DIR}/platform/backend/headless/*.cpp" "${CMAKE_SOURCE_DIR}/platform/backend/bullet/*.cpp"
  "${CMAKE_SOURCE_DIR}/platform/backend/sim/*.cpp" "${CMAKE_SOURCE_DIR}/platform/backend/web/*.cpp")
list(REMOVE_ITEM web_platform_sources "${CMAKE_SOURCE_DIR}/platform/thread.cpp" "${CMAKE_SOURCE_DIR}/platform/http.cpp"
     "${CMAKE_SOURCE_DIR}/platform/http_listener.cpp")
list(APPEND web_platform_sources "${CMAKE_SOURCE_DIR}/platform/backend/sdl_gl/GlDevice.cpp"
     "${CMAKE_SOURCE_DIR}/platform/backend/sdl_gl/GlShaders.cpp")
add_library(cradle_platform STATIC ${web_platform_sources})
target_include_directories(cradle_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(cradle_platform SYSTEM PUBLIC "${CRADLE_WEB_DEPS}/include" "${CRADLE_WEB_DEPS}/include/stb")
target_link_libraries(cradle_platform PUBLIC web_bullet web_sqlite)
target_compile_definitions(cradle_platform PUBLIC GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL
  CRADLE_SOURCE_DIR="/source")

cradle_library(cradle_sdk TREES sdk)
target_link_libraries(cradle_sdk PUBLIC cradle_platform)
cradle_library(cradle_game TREES game)
target_link_libraries(cradle_game PUBLIC cradle_sdk cradle_platform)

# The page's program: the game's registrations plus the browser main loop.
add_executable(cradle "${CMAKE_SOURCE_DIR}/app/Registry.cpp" "${CMAKE_SOURCE_DIR}/app/StartTemplate.cpp"
               "${CMAKE_SOURCE_DIR}/web/WebMain.cpp")
target_link_libraries(cradle PRIVATE cradle_game)
set(web_font_dir /usr/share/fonts/truetype/dejavu)
# Content packed once into cradle.data: assets and the font, at the paths the desktop build reads them from.
# The playthrough scripts stay out: the browser test reads them from the source tree and asks the page only
# where their targets are.
target_link_options(cradle PRIVATE
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sFETCH=1 -sDISABLE_EXCEPTION_CATCHING=0 -sEXIT_RUNTIME=0 -sENVIRONMENT=web -lidbfs.js
  "-sEXPORTED_FUNCTIONS=_main,_cradle_status,_cradle_target,_cradle_condition,_cradle_modal,_cradle_frames,_cradle_http_probe,_cradle_advance,_cradle_advance_until,_cradle_advance_to_level,_cradle_release_clock,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets@/source/assets"
  "--preload-file=${web_font_dir}/DejaVuSans.ttf@${web_font_dir}/DejaVuSans.ttf"
  "--preload-file=${web_font_dir}/DejaVuSans-Bold.ttf@${web_font_dir}/DejaVuSans-Bold.ttf")
set_target_properties(cradle PROPERTIES SUFFIX ".js")
# The package is made by the link: any content file added, changed or removed relinks. The glob is
# re-checked at every build; the list of names is rewritten only when it changes, so a removed file
# relinks too.
file(GLOB_RECURSE web_content_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
string(JOIN "\n" web_content_list ${web_content_files})
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/content-files.txt" CONTENT "${web_content_list}\n")
set_property(TARGET cradle APPEND PROPERTY LINK_DEPENDS ${web_content_files} "${CMAKE_BINARY_DIR}/content-files.txt"
             "${web_font_dir}/DejaVuSans.ttf" "${web_font_dir}/DejaVuSans-Bold.ttf")

# The page with the download sizes its loading bar counts against, and the gzip twins scripts/web-serve.sh
# sends, remade whenever the program or its package is.
set(web_page_outputs "${CMAKE_BINARY_DIR}/index.html" "${CMAKE_BINARY_DIR}/cradle.wasm.gz"
    "${CMAKE_BINARY_DIR}/cradle.data.gz" "${CMAKE_BINARY_DIR}/cradle.js.gz")
add_custom_command(OUTPUT ${web_page_outputs}
  COMMAND "${CMAKE_COMMAND}" -DPAGE_IN=${CMAKE_SOURCE_DIR}/web/index.html -DOUT=${CMAKE_BINARY_DIR}
          -P "${CMAKE_SOURCE_DIR}/cmake/WebPage.cmake"
  COMMAND gzip -9 -n -k -f cradle.wasm cradle.data cradle.js
  DEPENDS cradle "${CMAKE_SOURCE_DIR}/web/index.html" "${CMAKE_SOURCE_DIR}/cmake/WebPage.cmake"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Writing index.html and the compressed downloads")
add_custom_target(web_page ALL DEPENDS ${web_page_outputs})

# The JSON library and the standard headers weigh on every file of the game: parse them once per library.
foreach(lib cradle_platform cradle_sdk cradle_game)
  target_precompile_headers(${lib} PRIVATE <nlohmann/json.hpp> <functional> <map> <memory> <string> <vector>)
endforeach()
