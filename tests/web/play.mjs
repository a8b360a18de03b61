// Browser test of the web build: serves the build folder on 127.0.0.1 through scripts/web-serve.sh (its
// compressed answers checked first), opens it in headless Chromium as a phone (portrait viewport, touch),
// checks the loading bar and the first picture, plays every level of the list through its playthrough script
// (tests/playthrough/, read here: the page does not ship them) with real touch events, checks a later
// picture, reloads the page as a player would and checks that the progress came back from IndexedDB, and at
// last measures the frame rate at a phone's device pixel ratio of 3. No console errors, no GL warnings, and
// every engine log line on the console method of its level. The test holds the game's clock while it
// plays: the page runs as many fixed frames per call as the script asks for and draws only the pictures
// checked here; the frame rate is measured on the browser's own frames.
//   node tests/web/play.mjs [build-web] [--from TEMPLATE]   (puppeteer-core is looked up in <build>/node/)
// --from plays the list from that level template to its end (the page's ?template=NAME).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import zlib from 'node:zlib';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = process.argv.slice(2);
const fromAt = args.indexOf('--from');
const fromTemplate = fromAt >= 0 ? args.splice(fromAt, 2)[1] : '';
if (fromAt >= 0 && !fromTemplate) {
  console.error('usage: node tests/web/play.mjs [build-web] [--from TEMPLATE]');
  process.exit(2);
}
const buildDir = path.resolve(args[0] || path.join(root, 'build-web'));
const outDir = path.join(buildDir, 'test-out');
const require = createRequire(path.join(buildDir, 'node', 'package.json'));
const puppeteer = require('puppeteer-core');

const FPS = 60;                      // the page's fixed clock under ?autoplay
const NEXT_LEVEL_SECONDS = 30;       // as the desktop runner waits for the next level
const OFF_SCREEN_WAIT_SECONDS = 2;   // as the desktop runner waits for a target to come into view
// Game frames per call while the test holds the clock: between calls the page's own work (fetch answers,
// IndexedDB writes) gets its turn, as it would between browser frames.
const FRAMES_PER_CALL = 15;
// A drag moves the finger every frame, or every few frames past this many moves (each one a touch event).
const MOST_DRAG_MOVES = 120;
const PHONE = {width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true};

const failures = [];
function fail(text) {
  failures.push(text);
  console.error('web: FAIL ' + text);
}

// ---- the page's server: scripts/web-serve.sh, as a developer serves it to a phone ----
function startWebServe(folder) {
  const child = spawn(path.join(root, 'scripts/web-serve.sh'), ['--port', '0'],
                      {env: {...process.env, BUILD_WEB_DIR: folder}, stdio: ['ignore', 'pipe', 'pipe']});
  child.stderr.resume();  // one access line per request
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', chunk => {
      said += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(said);
      if (m) resolve({child, base: `http://127.0.0.1:${m[1]}`});
    });
    child.on('exit', code => reject(new Error(`web-serve.sh ended (${code}) before listening: ${said}`)));
  });
}

function get(url, headers) {
  return new Promise((resolve, reject) => {
    http.get(url, {headers}, res => {
      const chunks = [];
      res.on('data', c => chunks.push(c));
      res.on('end', () => resolve({status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

// Each download goes out compressed to a browser that takes gzip, as it is to one that does not, with the
// type of the file itself (application/wasm lets the browser compile while it downloads).
async function checkServedFiles(base) {
  const files = [['cradle.wasm', 'application/wasm'], ['cradle.data', 'application/octet-stream'],
                 ['cradle.js', 'text/javascript']];
  let sent = 0, whole = 0;
  for (const [name, type] of files) {
    const original = fs.readFileSync(path.join(buildDir, name));
    const gz = await get(`${base}/${name}`, {'Accept-Encoding': 'gzip, deflate, br'});
    const plain = await get(`${base}/${name}`, {});
    const what = `web-serve: ${name}`;
    if (gz.status !== 200 || gz.headers['content-encoding'] !== 'gzip') {
      fail(`${what} is not sent gzip-compressed (${gz.status}, encoding ${gz.headers['content-encoding']})`);
      continue;
    }
    if (!(gz.headers['content-type'] || '').startsWith(type)) fail(`${what} is sent as ${gz.headers['content-type']}`);
    if (Number(gz.headers['content-length']) !== gz.body.length) fail(`${what}: Content-Length is not the compressed size`);
    if (!zlib.gunzipSync(gz.body).equals(original)) fail(`${what}: the compressed answer is not the file`);
    if (plain.headers['content-encoding'] || !plain.body.equals(original)) fail(`${what}: not sent whole without gzip`);
    sent += gz.body.length;
    whole += original.length;
  }
  if ((await get(`${base}/..%2fREADME.md`, {})).status !== 404) fail('web-serve: a path outside the build folder is served');
  console.log(`web: web-serve sends ${(sent / 1048576).toFixed(2)} MB compressed for ${(whole / 1048576).toFixed(2)} MB`);
}

// Answers what the game posted, so the test sees the body and the content type arrive intact. It is another
// origin than the page's, as an analytics collector would be.
function startProbeServer() {
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', chunk => { body += chunk; });
    req.on('end', () => {
      const known = req.method === 'POST' && req.url === '/probe';
      res.writeHead(known ? 200 : 404, {'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*'});
      res.end(`${req.headers['content-type']}|${body}`);
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- the page's functions ----
async function status(page) {
  return JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._cradle_status())));
}

// Runs `count` game frames now (none for 0), in calls of a few frames; the last one is drawn when `draw` is set. The
// touch events sent so far reach the first of them: the call waits until the page has seen every one.
let touchesSent = 0;
async function frames(page, count, draw = false) {
  for (let left = count; left > 0; left -= FRAMES_PER_CALL) {
    const n = Math.min(left, FRAMES_PER_CALL);
    const seen = await page.evaluate(async (n, sent, drawLast) => {
      for (let i = 0; window.cradleTouchEvents < sent && i < 200; ++i) await new Promise(r => setTimeout(r, 5));
      const seen = window.cradleTouchEvents;
      Module._cradle_advance(n, drawLast ? 1 : 0);
      return seen;
    }, n, touchesSent, draw && left <= FRAMES_PER_CALL);
    if (seen < touchesSent) {
      fail(`the page saw ${seen} of ${touchesSent} touch events before its next frame`);
      touchesSent = seen;
    }
  }
}

// Runs frames until the playthrough condition holds, checked before every frame as the desktop runner
// does, for at most `limit` frames: true when it came, null for an unknown condition.
async function framesUntil(page, name, serial, limit) {
  for (let ran = 0; ;) {
    const n = Math.min(FRAMES_PER_CALL, limit - ran);
    const took = await page.evaluate((c, s, l) => Module.ccall('cradle_advance_until', 'number',
                                                               ['string', 'number', 'number'], [c, s, l]), name, serial, n);
    if (took < 0) return null;
    if (took <= n) return true;
    ran += n;
    if (ran >= limit) return false;
  }
}

// Resolves once `count` more game frames have run on the browser's own clock (after the clock was given back).
function browserFrames(page, count) {
  return page.evaluate(n => new Promise(resolve => {
    const until = Module._cradle_frames() + n;
    const tick = () => (Module._cradle_frames() >= until ? resolve() : requestAnimationFrame(tick));
    tick();
  }), Math.max(1, count));
}

function releaseClock(page) {
  return page.evaluate(() => Module._cradle_release_clock());
}

async function target(page, spec, serial, canvasBox) {
  const answer = JSON.parse(await page.evaluate((t, s) => {
    const at = Module.ccall('cradle_target', 'number', ['string', 'number'], [JSON.stringify(t), s]);
    return Module.UTF8ToString(at);
  }, spec, serial));
  if (!answer.ok) return {ok: false, why: answer.why, offScreen: !!answer.offScreen};
  return {ok: true, x: canvasBox.x + answer.x, y: canvasBox.y + answer.y};
}

// Taps what the desktop runner taps by itself (an open prompt's dismiss button; while waiting for the next
// level, a gate screen's button) and waits for it to go; why it stayed, or null.
async function tapModal(page, fingers, waitingForLevel, canvasBox) {
  const modal = JSON.parse(await page.evaluate(w => Module.UTF8ToString(Module._cradle_modal(w)), waitingForLevel ? 1 : 0));
  if (!modal.ok) return null;
  const where = {x: canvasBox.x + modal.x, y: canvasBox.y + modal.y};
  await fingers.press(0, where);
  await frames(page, 1);
  await fingers.release(0);
  for (let f = 0; f < 3 * FPS; ++f) {
    await frames(page, 1);
    const still = JSON.parse(await page.evaluate(w => Module.UTF8ToString(Module._cradle_modal(w)), waitingForLevel ? 1 : 0));
    if (!still.ok || still.name !== modal.name) return null;
  }
  return `"${modal.name}" was tapped but stayed for 3 s`;
}

// Runs frames until a level other than `previous` (a serial; 0 for none) is shown, checked before every
// frame as the desktop runner does, tapping what that runner taps by itself meanwhile (a gate screen's
// button, an open prompt); the level's status entry, or null after NEXT_LEVEL_SECONDS.
async function nextLevel(page, fingers, previous, canvasBox) {
  const limit = NEXT_LEVEL_SECONDS * FPS;
  for (let ran = 0; ran <= limit;) {
    const answer = JSON.parse(await page.evaluate((p, n) => Module.UTF8ToString(Module._cradle_advance_to_level(p, n)),
                                                  previous, Math.min(FRAMES_PER_CALL, limit - ran)));
    ran += answer.frames;
    if (answer.serial) return (await status(page)).levels.find(l => l.serial === answer.serial) || null;
    if (answer.modal) {
      // A widget that stays after its tap is tapped again, as the desktop runner does, the wait counted.
      if (await tapModal(page, fingers, true, canvasBox)) ran += 3 * FPS;
      await frames(page, 1);  // as the desktop runner steps a frame after each tap of its own
      ran += 1;
    } else if (ran >= limit) {
      break;
    }
  }
  return null;
}

// ---- touches, through the browser's own input pipeline ----
class Fingers {
  constructor(cdp) {
    this.cdp = cdp;
    this.down = new Map();  // finger -> {x, y}
    this.last = new Map();  // finger -> where it was last
  }
  points() {
    return [...this.down.entries()].map(([id, p]) => ({x: p.x, y: p.y, id, radiusX: 4, radiusY: 4, force: 1}));
  }
  async send(type) {
    await this.cdp.send('Input.dispatchTouchEvent', {type, touchPoints: this.points()});
    touchesSent++;
  }
  async press(finger, p) {
    this.down.set(finger, p);
    this.last.set(finger, p);
    await this.send('touchStart');
  }
  async move(finger, p) {
    this.last.set(finger, p);
    const at = this.down.get(finger);
    if (!at || (at.x === p.x && at.y === p.y)) return;  // the browser sends no move that moves nothing
    this.down.set(finger, p);
    await this.send('touchMove');
  }
  async release(finger) {
    if (!this.down.has(finger)) return;
    this.down.delete(finger);
    await this.send('touchEnd');
  }
}

const kPointerKinds = ['press', 'moveTo', 'tap', 'hold', 'drag'];
function describe(step) {
  const kind = Object.keys(step).find(k => k !== 'optional' && k !== 'finger' && k !== 'seconds' && k !== 'timeout');
  return kind + (typeof step[kind] === 'object' ? ' ' + JSON.stringify(step[kind]) : step[kind] !== undefined ? ' ' + step[kind] : '');
}

// Plays one script on the level `serial`, step by step, as the desktop runner does; null or why it failed.
async function runScript(page, fingers, script, serial, canvasBox) {
  for (let i = 0; i < script.steps.length; ++i) {
    const step = script.steps[i];
    const finger = step.finger || 0;
    const stepFail = why => `step ${i} (${describe(step)}): ${why}`;
    if (step.wait !== undefined) {
      await frames(page, Math.round(step.wait * FPS));
    } else if (step.until !== undefined) {
      const came = await framesUntil(page, step.until, serial, Math.round((step.timeout ?? 10) * FPS));
      if (came === null) return stepFail('unknown condition');
      if (!came) return stepFail(`timed out after ${step.timeout ?? 10} s`);
    } else if (step.release !== undefined) {
      await fingers.release(finger);
      await frames(page, 1);
    } else {
      const kind = kPointerKinds.find(k => step[k] !== undefined);
      if (!kind) return stepFail('unknown step');
      const spec = kind === 'drag' ? step.drag.to : step[kind];
      // A prompt that opened is closed first, unless the script taps it itself or holds a finger down.
      if (fingers.down.size === 0 && !(spec && spec.ui === 'NotNowButton')) {
        const stuck = await tapModal(page, fingers, false, canvasBox);
        if (stuck) return stepFail(stuck);
      }
      let where = await target(page, spec, serial, canvasBox);
      // A finger can only touch the screen: a target outside it gets a while to come into view.
      for (let f = 0; !where.ok && where.offScreen && f < OFF_SCREEN_WAIT_SECONDS * FPS; ++f) {
        await frames(page, 1);
        where = await target(page, spec, serial, canvasBox);
      }
      if (!where.ok) {
        if (process.env.WEB_TEST_VERBOSE) console.log(`web: step ${i} (${describe(step)}): ${where.why}`);
        if (step.optional) continue;
        return stepFail(where.why);
      }
      if (process.env.WEB_TEST_VERBOSE) console.log(`web: step ${i} (${describe(step)}) at ${where.x.toFixed(1)}, ${where.y.toFixed(1)}`);
      const seconds = step.seconds ?? (kind === 'drag' ? step.drag.seconds : step[kind].seconds) ?? 0;
      if (kind === 'press') { await fingers.press(finger, where); await frames(page, 1); }
      if (kind === 'moveTo') { await fingers.move(finger, where); await frames(page, 1); }
      if (kind === 'tap' || kind === 'hold') {
        await fingers.press(finger, where);
        await frames(page, kind === 'hold' ? Math.max(1, Math.round(seconds * FPS)) : 1);
        await fingers.release(finger);
        await frames(page, 1);
      }
      if (kind === 'drag') {
        const from = fingers.last.get(finger) || where;
        const count = Math.max(1, Math.round(seconds * FPS));
        const every = Math.ceil(count / MOST_DRAG_MOVES);
        for (let f = 0; f < count;) {
          const next = Math.min(count, f + every);
          const t = next / count;
          await fingers.move(finger, {x: from.x + (where.x - from.x) * t, y: from.y + (where.y - from.y) * t});
          await frames(page, next - f);
          f = next;
        }
      }
    }
  }
  return null;
}

// Colours of the game's picture, read back from the canvas (the page keeps its drawing buffer under ?autoplay).
async function pictureStats(page) {
  return page.evaluate(() => {
    const source = document.getElementById('canvas');
    const w = 64, h = Math.round(64 * source.height / source.width);
    const copy = document.createElement('canvas');
    copy.width = w;
    copy.height = h;
    const g = copy.getContext('2d');
    g.drawImage(source, 0, 0, w, h);
    const px = g.getImageData(0, 0, w, h).data;
    const colours = new Map();
    let lit = 0, r = 0, gr = 0, b = 0;
    for (let i = 0; i < px.length; i += 4) {
      const key = (px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | (px[i + 2] >> 4);
      colours.set(key, (colours.get(key) || 0) + 1);
      if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
      r += px[i]; gr += px[i + 1]; b += px[i + 2];
    }
    const n = px.length / 4;
    return {litFraction: lit / n, colours: colours.size, dominant: Math.max(...colours.values()) / n,
            mean: [r / n, gr / n, b / n].map(Math.round)};
  });
}

function checkPicture(stats, when) {
  console.log(`web: picture ${when}: ${Math.round(stats.litFraction * 100)}% lit, ${stats.colours} colours ` +
              `(the commonest covers ${Math.round(stats.dominant * 100)}%), mean rgb ${stats.mean}`);
  // A friendly, lit scene: mostly not black, more than a couple of flat colours, and not a white or error screen.
  if (stats.litFraction < 0.6) fail(`picture ${when} is mostly black (${Math.round(stats.litFraction * 100)}% lit)`);
  if (stats.colours < 12) fail(`picture ${when} has only ${stats.colours} colours`);
  // A scene, not an empty clear colour with a few buttons on it.
  if (stats.dominant > 0.7) fail(`picture ${when} is one flat colour over ${Math.round(stats.dominant * 100)}%`);
  if (stats.mean.every(c => c > 245)) fail(`picture ${when} is blank white`);
}

// The bar counts the wasm and the content package, each to its full size, and only ever grows.
function checkLoadingBar(progress) {
  const wasmBytes = fs.statSync(path.join(buildDir, 'cradle.wasm')).size;
  const dataBytes = fs.statSync(path.join(buildDir, 'cradle.data')).size;
  const last = progress[progress.length - 1];
  if (!last) return fail('the loading bar never moved');
  const [wasm, data, shown] = last;
  if (wasm !== wasmBytes || data !== dataBytes)
    fail(`the loading bar counted ${wasm} of ${wasmBytes} wasm bytes and ${data} of ${dataBytes} data bytes`);
  if (Math.abs(shown - 1) > 1e-9) fail(`the loading bar ended at ${Math.round(shown * 100)}%`);
  if (!progress.some(([w, , f]) => w > 0 && w < wasmBytes && f > 0 && f < 1))
    fail('the loading bar did not move while the wasm downloaded');
  if (progress.some(([, , f], i) => i > 0 && f < progress[i - 1][2])) fail('the loading bar went back');
  console.log(`web: loading bar in ${progress.length} steps over ${((wasmBytes + dataBytes) / 1048576).toFixed(2)} MB (wasm and data)`);
}

// Game frames per second of real time over a few seconds, and the drawing buffer's size.
async function frameRate(page) {
  return page.evaluate(seconds => new Promise(resolve => {
    const c = document.getElementById('canvas');
    const first = Module._cradle_frames(), began = performance.now();
    setTimeout(() => resolve({fps: (Module._cradle_frames() - first) * 1000 / (performance.now() - began),
                              width: c.width, height: c.height, cssWidth: c.getBoundingClientRect().width,
                              cssHeight: c.getBoundingClientRect().height, ratio: window.devicePixelRatio}),
               seconds * 1000);
  }), 3);
}

// A phone's screen has 3 device pixels per CSS pixel: the page draws at most 2 of them, re-read when the
// ratio changes under a running page and as a phone opens it. Reports the frame rate there and at a ratio of 1.
async function measureFrameRate(page) {
  const checkCap = (at, when) => {
    if (at.ratio !== 3) return fail(`the page did not get a device pixel ratio of 3 (${at.ratio})`);
    const drawn = at.width / at.cssWidth;
    if (drawn > 2.01 || at.height / at.cssHeight > 2.01)
      fail(`${when}: ${at.width} x ${at.height} pixels drawn for ${at.cssWidth} x ${at.cssHeight} CSS pixels`);
    if (drawn < 1.99) fail(`${when}: the drawing buffer did not follow the ratio (${at.width} x ${at.height})`);
  };
  await releaseClock(page);
  const one = await frameRate(page);
  await page.setViewport({...PHONE, deviceScaleFactor: 3});
  await browserFrames(page, 10);
  checkCap(await frameRate(page), 'the ratio went from 1 to 3');
  await page.reload({waitUntil: 'load'});
  await waitStarted(page);
  await browserFrames(page, 30);
  const three = await frameRate(page);
  checkCap(three, 'opened at a ratio of 3');
  await page.screenshot({path: path.join(outDir, 'ratio3.png')});
  console.log(`web: ${three.fps.toFixed(1)} fps at a device pixel ratio of 3 (${three.width} x ${three.height} ` +
              `pixels), ${one.fps.toFixed(1)} fps at 1 (${one.width} x ${one.height})`);
  fs.writeFileSync(path.join(outDir, 'fps.txt'),
                   `fps_at_ratio_3 ${three.fps.toFixed(1)}\ndrawing_buffer_at_ratio_3 ${three.width}x${three.height}\n` +
                   `fps_at_ratio_1 ${one.fps.toFixed(1)}\n`);
}

async function waitStarted(page) {
  await page.waitForFunction(() => window.cradlePage && (window.cradlePage.started || window.cradlePage.failed),
                             {timeout: 90000, polling: 100});
  const state = await page.evaluate(() => window.cradlePage);
  if (state.failed) throw new Error('the game did not start: ' + state.failed);
  return state;
}

async function main() {
  fs.mkdirSync(outDir, {recursive: true});
  // The page may ship no playthrough script: they are test data, read from the source tree.
  if (fs.readFileSync(path.join(buildDir, 'cradle.js'), 'utf8').includes('tests/playthrough'))
    fail('the playthrough scripts are packed into the page\'s data');
  const {child: webServe, base} = await startWebServe(buildDir);
  const probeServer = await startProbeServer();
  const probeBase = `http://127.0.0.1:${probeServer.address().port}`;
  await checkServedFiles(base);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'cradle-chromium-'));
  const args = ['--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--disable-quic', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          headless: true, userDataDir: profile, args});
  const errors = [];
  const logLines = {};  // console method -> levels of the engine lines seen on it
  try {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    page.on('console', m => {
      const text = m.text();
      const expected404 = (m.location() && m.location().url || '').endsWith('/missing');
      if (!expected404 && m.type() === 'error') errors.push(text);
      // WebGL reports a refused draw call (GL_INVALID_OPERATION ...) as a warning, and stops after a few.
      else if (/^\[\.WebGL-|^WebGL: |\bGL_(INVALID|OUT_OF)_/.test(text)) errors.push('GL: ' + text);
      // The engine's lines carry their level: "[info] ...", "[warning] ..." and so on.
      const level = /^\[(debug|info|warning|error)\] /.exec(text);
      const method = m.type() === 'warn' ? 'warning' : m.type();
      if (level) (logLines[method] ||= new Set()).add(level[1]);
      if (process.env.WEB_TEST_VERBOSE) console.log('page: ' + text);
    });
    page.on('pageerror', e => errors.push(String(e)));

    // Counts the touch events the page receives, so a frame never runs ahead of one sent before it.
    await page.evaluateOnNewDocument(() => {
      window.cradleTouchEvents = 0;
      for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
        window.addEventListener(type, () => { window.cradleTouchEvents++; }, {capture: true, passive: true});
    });
    const began = Date.now();
    const start = fromTemplate ? `&template=${encodeURIComponent(fromTemplate)}` : '';
    await page.goto(`${base}/index.html?autoplay=save${start}`, {waitUntil: 'load'});
    const started = await waitStarted(page);
    console.log(`web: first frame ${Math.round(started.startMs)} ms after navigation (page loaded and started in ${Date.now() - began} ms)`);
    fs.writeFileSync(path.join(outDir, 'start.txt'), `first_frame_ms ${Math.round(started.startMs)}\n`);
    checkLoadingBar(started.progress);
    const canvasBox = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return {x: r.left, y: r.top, width: r.width, height: r.height};
    });
    if (canvasBox.height <= canvasBox.width) fail(`the canvas is not portrait (${canvasBox.width} x ${canvasBox.height})`);
    // The first picture, once the first level can be played.
    const cdp = await page.createCDPSession();
    const fingers = new Fingers(cdp);
    const firstLevel = await nextLevel(page, fingers, 0, canvasBox);
    if (firstLevel) await framesUntil(page, 'IsLevelPlayable', firstLevel.serial, 10 * FPS);
    await frames(page, 1, true);
    await page.screenshot({path: path.join(outDir, 'first.png')});
    // A level started on its own may still be under the scene's fade: only the game's opening is judged.
    if (fromTemplate) console.log(`web: picture at start (${fromTemplate}) saved, not judged`);
    else checkPicture(await pictureStats(page), 'at start');

    // The level list, in order, as the desktop's autoplay plays it.
    const scripts = new Map();
    for (const name of fs.readdirSync(path.join(root, 'tests/playthrough')).filter(n => n.endsWith('.json'))) {
      const script = JSON.parse(fs.readFileSync(path.join(root, 'tests/playthrough', name), 'utf8'));
      scripts.set(script.template, script);
    }
    const {templates} = await status(page);
    const usable = templates.length - Math.max(0, templates.indexOf(fromTemplate));
    if (!usable) fail('no level in the list');
    const playBegan = Date.now();
    let previous = 0, played = 0, won = 0;
    for (; played < usable; ++played) {
      const level = await nextLevel(page, fingers, previous, canvasBox);
      if (!level) { fail(`no next level appeared within ${NEXT_LEVEL_SECONDS} s`); break; }
      const before = await status(page);
      const script = scripts.get(level.template);
      let result, why = '';
      if (!script) {
        result = 'no-script';
        why = 'no playthrough script for template ' + level.template;
      } else {
        const failed = await runScript(page, fingers, script, level.serial, canvasBox);
        const after = await status(page);
        if (failed) { result = 'failed'; why = failed; }
        else if (after.wins > before.wins) result = 'won';
        else if (after.losses > before.losses) { result = 'lost'; why = 'the level was lost'; }
        else if (level.cutscene) result = 'cutscene';
        else { result = 'failed'; why = 'the script ended before the level did'; }
      }
      const now = await status(page);
      console.log(`level ${level.level} ${level.template} ${result} ${now.coins}`);
      if (result === 'won') won++;
      if (result !== 'won' && result !== 'cutscene') { fail(`level ${level.level} ${level.template}: ${result}: ${why}`); break; }
      previous = level.serial;
    }
    console.log(`web: ${played} levels played in ${((Date.now() - playBegan) / 1000).toFixed(1)} s`);
    await frames(page, 30, true);
    await page.screenshot({path: path.join(outDir, 'after.png')});
    checkPicture(await pictureStats(page), 'after the levels');

    // Sound starts with the first touch (browsers allow it only after a gesture) and pulls the mixer.
    const audio = await page.evaluate(() => new Promise(resolve => {
      const a = Module.cradleAudio;
      if (!a || !a.context) return resolve(null);
      const before = a.pulls;
      setTimeout(() => resolve({state: a.context.state, rate: a.context.sampleRate, pulled: a.pulls - before}), 500);
    }));
    if (!audio) fail('no Web Audio output after the first touch');
    else if (audio.state !== 'running' || audio.pulled < 1) fail(`Web Audio is ${audio.state}, ${audio.pulled} mixes in 0.5 s`);
    else console.log(`web: Web Audio ${audio.state} at ${audio.rate} Hz`);

    // HTTP through the browser's fetch: an answer, an error status, and an address that is not http(s).
    const probes = [
      {url: `${probeBase}/probe`, text: 'café & tea', result: 'Success', status: 200,
       body: 'application/x-www-form-urlencoded|probe=caf%C3%A9%20%26%20tea'},
      {url: `${probeBase}/missing`, text: 'x', result: 'ProtocolError', status: 404},
      {url: 'ftp://127.0.0.1/probe', text: 'x', result: 'ConnectionError', status: 0},
    ];
    for (const p of probes)
      await page.evaluate((u, t) => Module.ccall('cradle_http_probe', null, ['string', 'string'], [u, t]), p.url, p.text);
    let outcomes = [];
    for (let f = 0; f < 10 * FPS && outcomes.length < probes.length; f += 5) {
      await frames(page, 5);
      outcomes = (await status(page)).http;
    }
    for (const p of probes) {
      // Outcomes arrive in the order the requests end, not the order they were made.
      const got = outcomes.find(o => o.status === p.status && o.result === p.result);
      if (!got) fail(`http: ${p.url} did not end as ${p.result} ${p.status}: ${JSON.stringify(outcomes)}`);
      else if (p.body !== undefined && got.body !== p.body) fail(`http: ${p.url} answered "${got.body}", expected "${p.body}"`);
    }
    if (outcomes.length === probes.length && !failures.some(f => f.startsWith('http:')))
      console.log('web: HTTP through fetch: answer, error status and refused address as expected');

    // Saved progress: written to IndexedDB, back after a reload.
    const progress = await status(page);
    await page.waitForFunction(() => Module.cradleStorage && !Module.cradleStorage.running && !Module.cradleStorage.dirty,
                               {timeout: 20000, polling: 100});
    if (progress.saves < 1) fail('nothing was written to IndexedDB');
    await page.goto(`${base}/index.html`, {waitUntil: 'load'});
    touchesSent = 0;  // a new page counts from 0
    await waitStarted(page);
    await frames(page, 10);
    const reloaded = await status(page);
    // CurrentLevel counts the playable levels won; cutscenes take a place in the list but do not count.
    if (reloaded.currentLevel !== progress.currentLevel || progress.currentLevel < won || won === 0)
      fail(`progress after a reload: CurrentLevel ${reloaded.currentLevel}, expected ${progress.currentLevel} (${won} won)`);
    else console.log(`web: progress kept across a reload (CurrentLevel ${reloaded.currentLevel})`);
    console.log(`web: ${played} of ${usable} levels played with touch`);

    // The mouse (a desktop browser) works like a finger: open the settings, turn the sound off; it stays off.
    const click = async spec => {
      const where = await target(page, spec, 0, canvasBox);
      if (!where.ok) return where.why;
      await page.mouse.click(where.x, where.y);
      await frames(page, 30);
      return null;
    };
    const soundBefore = (await status(page)).soundOn;
    const clickFailed = (await click({ui: 'SettingsButton'})) || ((await target(page, {ui: 'BG'}, 0, canvasBox)).ok
                            ? (await click({ui: 'SoundButton'})) || (await click({ui: 'CloseButton'}))
                            : 'a click on the settings button did not open the panel');
    if (clickFailed) {
      fail('mouse: ' + clickFailed);
    } else {
      const soundAfter = (await status(page)).soundOn;
      if (soundAfter === soundBefore) fail('mouse: a click on the sound button did not switch the sound');
      await page.waitForFunction(() => !Module.cradleStorage.running && !Module.cradleStorage.dirty,
                                 {timeout: 20000, polling: 100});
      await page.reload({waitUntil: 'load'});
      touchesSent = 0;
      await waitStarted(page);
      await frames(page, 10);
      if ((await status(page)).soundOn !== soundAfter) fail('the sound setting was not kept across a reload');
      else console.log(`web: mouse clicks switched the sound ${soundAfter ? 'on' : 'off'}; kept across a reload`);
    }

    await measureFrameRate(page);
  } finally {
    await browser.close();
    webServe.kill();
    probeServer.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  for (const e of errors) fail('console error: ' + e);
  // Each level on its own console method (console.info is "info", console.warn is "warning").
  const expectedMethod = {debug: 'debug', info: 'info', warning: 'warning', error: 'error'};
  for (const [method, levels] of Object.entries(logLines))
    for (const level of levels)
      if (expectedMethod[level] !== method) fail(`engine ${level} lines reach the console as ${method}`);
  if (!logLines.info) fail('no engine info line reached the console as info');
  console.log(failures.length ? `web: ${failures.length} failure(s)` : 'web: passed');
  process.exit(failures.length ? 1 : 0);
}

main().catch(e => {
  console.error('web: FAIL ' + (e && e.stack || e));
  process.exit(1);
});
