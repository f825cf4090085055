// The web page in a real browser: Debian's Chromium, headless, driven by playwright-core, the page
// served on 127.0.0.1 by this script itself (or opened from the file system).
//   node page_test.js show PAGE_DIR OUT_DIR       text start, menu, key 1, the show with sound, a
//                                                 key, the exit screen; screenshots into OUT_DIR
//   node page_test.js show-script PAGE_DIR OUT_DIR   the same where there is no AudioWorklet
//   node page_test.js nosound PAGE_DIR OUT_DIR    the menu's 7 button (a tap): the silent run, one
//                                                 frame an effect, to the exit screen
//   node page_test.js single HTML_FILE OUT_DIR    the one-file page from file://, key 7
//   node page_test.js hidden PAGE_DIR             the show while the page is hidden and after
//   node page_test.js busy PAGE_DIR               the show while the page's thread is held up
//   node page_test.js input PAGE_DIR              taps, clicks and keys that are no key: at the
//                                                 menu, its 1 button, a double click and Alt+Enter
//                                                 for full screen, a click as the key that ends
//                                                 the show
//   node page_test.js hold PAGE_DIR SEED FPS OUT_DIR N,N,...   those frames held on the canvas:
//                                                 OUT_DIR/frame-N.rgba as the canvas has them
//                                                 (320x200, RGBA) and a screenshot frame-N.png
//   node page_test.js digest PAGE_DIR SEED FPS EXPECTED   demo-digest's lines from the page
//   node page_test.js bench PAGE_DIR [SEED FPS]   each effect's frame time, printed
//   node page_test.js first-text PAGE_DIR [LOADS]  ms from navigation to the first text on the
//                                                 canvas, each of LOADS (default 9) fresh loads
//                                                 and their median, with the steps before it
//   node page_test.js sync PAGE_DIR TIMELINE      the whole show with key 1, its sound wherever
//                                                 Chromium plays it (PULSE_SERVER); the page's
//                                                 timeline into TIMELINE, its times on this
//                                                 machine's monotonic clock
// Exits 0 when every check held, 1 with the first that did not.
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// A static server for one folder on 127.0.0.1, on a port the system picks.
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = path.join(dir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = name.endsWith('/') ? path.join(name, 'index.html') : name;
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': Types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // Playwright mutes headless audio; the page's sound is part of what is tested.
    ignoreDefaultArgs: ['--mute-audio'],
    args: ['--no-sandbox'],
  });
}

function check(ok, what) {
  if (!ok) throw new Error(what);
  console.log('ok: ' + what);
}

// The page, its text lines as it mirrors them to the console, and waits on them.
// before: a function run in the page before its own scripts.
async function open(browser, url, { before } = {}) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  if (before) await page.addInitScript(before);
  const lines = [];
  const errors = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  const waitLine = async (text, seconds) => {
    const end = Date.now() + seconds * 1000;
    while (!lines.some((l) => l.includes(text))) {
      if (errors.length) throw new Error('page error: ' + errors[0]);
      if (Date.now() > end) throw new Error(`no line "${text}" within ${seconds} s; lines: ${JSON.stringify(lines)}`);
      await page.waitForTimeout(50);
    }
  };
  const web = (expression) => page.evaluate(expression);
  // Until the program has ended (its exit code on the page), failing at once on a page error.
  const waitEnded = async (seconds) => {
    const end = Date.now() + seconds * 1000;
    while ((await web(() => document.body.dataset.ended)) === undefined) {
      if (errors.length) throw new Error('page error: ' + errors[0]);
      if (Date.now() > end) throw new Error(`the program did not end within ${seconds} s`);
      await page.waitForTimeout(250);
    }
  };
  return { page, lines, errors, waitLine, web, waitEnded };
}

// The program's private directories in the page's in-memory file system.
const privateDirectories = (p) => p.web(() => Module.FS.readdir('/tmp').filter((n) => n !== '.' && n !== '..'));

// From the start line to the exit screen, with answer the menu's answer (a key or a tap); sound the
// output expected ('worklet', 'script'), or null for none.
async function playThrough(p, out, answer, { sound }) {
  await p.waitLine('ZiNGoS 3D engine v1.0', 30);
  await p.page.screenshot({ path: path.join(out, 'text-start.png') });
  const size = await p.web(() => {
    const c = document.getElementById('screen');
    return [c.width, c.height, Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio)];
  });
  check(size[0] === size[2] && size[1] === size[3], `the canvas has the page's own pixels (${size[0]}x${size[1]})`);
  await p.waitLine('7. Nosound', 60);
  await p.page.waitForFunction(() => !document.getElementById('menu-keys').hidden, null, { timeout: 10000 });
  check(true, 'the sound menu shows, with its 1 and 7 buttons');
  await p.page.screenshot({ path: path.join(out, 'menu.png') });
  await answer();
  if (sound) {
    await p.page.waitForFunction(() => Module.web.pictureWidth === 320, null, { timeout: 30000 });
    check(await p.web(() => document.getElementById('menu-keys').hidden), 'the buttons go with the menu');
    await p.page.waitForTimeout(8000);
    await p.page.screenshot({ path: path.join(out, 'show.png') });
    const facts = await p.web(() => ({ rate: Module.web.audioRate, frames: Module.web.audioFrames,
                                       peak: Module.web.audioPeak, ended: document.body.dataset.ended,
                                       path: Module.web.audioPath }));
    check(facts.ended === undefined, 'the show is playing after 8 s');
    check(facts.rate > 0 && facts.frames > facts.rate * 4,
          `the music plays (${facts.frames} frames at ${facts.rate} Hz, through the ${facts.path})`);
    check(facts.path === sound, `the output is the ${sound}`);
    check(facts.peak > 1000, `and is not silent (peak ${facts.peak})`);
    check((await privateDirectories(p)).length === 1, 'the private directory is in the in-memory file system');
    await p.page.keyboard.press('x');
  }
  await p.waitEnded(30);
  if (!sound) {
    // Without sound every effect shows one frame, and the show ends by itself.
    const facts = await p.web(() => ({ rate: Module.web.audioRate, frames: Module.web.graphicsFrames }));
    check(facts.rate === undefined, 'no sound is made');
    check(facts.frames >= 9, `every effect is shown (${facts.frames} frames)`);
  }
  await p.waitLine('GuBo says : 71 117 66 11  101 82  107 117 76 33 33 33 33', 10);
  check(await p.web(() => document.body.dataset.ended === '0' && Module.web.pictureWidth === 720),
        'the show ends: the exit screen in text mode, code 0');
  check((await privateDirectories(p)).length === 0, 'and is gone at the end');
  await p.page.screenshot({ path: path.join(out, 'exit.png') });
  check(p.errors.length === 0, 'no page errors');
}

// A browser without AudioWorklet (as on a page served over plain http, no secure context).
const withoutWorklet = () => {
  Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
};

// The page's requests to enter and leave full screen, counted (and let through to the browser).
const countFullscreen = () => {
  window.fullscreenCalls = [];
  for (const [owner, name] of [[Element.prototype, 'requestFullscreen'], [Document.prototype, 'exitFullscreen']]) {
    const original = owner[name];
    owner[name] = function (...args) {
      window.fullscreenCalls.push(name);
      return original.apply(this, args);
    };
  }
};

// Pointer and keys on the page. At the sound menu only its buttons answer: a click elsewhere, a
// modifier alone, Alt+Enter are no answer. In the show a double click or Alt+Enter switches full
// screen and is no key; a single click is one (the show ends).
async function input(p) {
  const fullscreen = () => p.web(() => ({ calls: window.fullscreenCalls.join(' ') }));
  const atMenu = async (what) => {
    await p.page.waitForTimeout(700);
    check(await p.web(() => !document.getElementById('menu-keys').hidden && Module.web.pictureWidth === 720 &&
                            document.body.dataset.ended === undefined), what);
  };
  await p.waitLine('7. Nosound', 60);
  await p.page.waitForFunction(() => !document.getElementById('menu-keys').hidden, null, { timeout: 10000 });
  await p.page.mouse.click(480, 200);
  await atMenu('a click beside the buttons does not answer the menu');
  await p.page.keyboard.press('Shift');
  await p.page.keyboard.press('F5');
  await atMenu('nor do Shift or F5 alone');
  await p.page.keyboard.press('Alt+Enter');
  await atMenu('nor Alt+Enter, which asks for full screen');
  const inFullscreen = (yes) => p.page.waitForFunction((y) => !!document.fullscreenElement === y, yes, { timeout: 5000 });
  await inFullscreen(true);
  check((await fullscreen()).calls === 'requestFullscreen', 'Alt+Enter puts the page in full screen');
  await p.page.keyboard.press('Alt+Enter');
  await inFullscreen(false);
  check((await fullscreen()).calls === 'requestFullscreen exitFullscreen', 'and again out of it');
  await p.page.click('#menu-keys button[data-key="49"]');
  await p.page.waitForFunction(() => Module.web.pictureWidth === 320, null, { timeout: 30000 });
  check(true, 'the 1 button, tapped, answers the menu: the show starts');
  await p.web(() => (window.fullscreenCalls = []));
  await p.page.mouse.dblclick(480, 360);
  await inFullscreen(true);
  check((await fullscreen()).calls === 'requestFullscreen', 'in the show a double click puts the page in full screen');
  await p.page.waitForTimeout(1000);
  check(await p.web(() => document.body.dataset.ended === undefined), 'and is no key: the show goes on');
  await p.page.keyboard.press('Alt+Enter');
  await inFullscreen(false);
  check((await fullscreen()).calls === 'requestFullscreen exitFullscreen', 'Alt+Enter leaves full screen');
  await p.page.waitForTimeout(500);
  check(await p.web(() => document.body.dataset.ended === undefined), 'and is no key either');
  await p.page.mouse.click(480, 360);
  await p.waitEnded(30);
  check(await p.web(() => document.body.dataset.ended === '0' && Module.web.pictureWidth === 720),
        'a single click is a key: the show ends, the exit screen in text mode, code 0');
  check(p.errors.length === 0, 'no page errors');
}

// How far the picture's clock is from the music heard, in seconds.
const apart = (p) => p.web(() => Module.web.showMs() / 1000 - Module.web.audioHeardFrame() / Module.web.audioRate);

// The sound menu answered with 1 on the keyboard, and the show's first picture on the canvas.
async function startShow(p) {
  await p.waitLine('7. Nosound', 60);
  await p.page.keyboard.press('1');
  await p.page.waitForFunction(() => Module.web.pictureWidth === 320, null, { timeout: 30000 });
}

// The page hidden for a while (as the browser says it is when its tab is in the background), then
// shown again: meanwhile neither the picture's clock nor the music moves, and afterwards they are
// as far apart as they were before.
async function hiddenPage(p) {
  await startShow(p);
  await p.page.waitForTimeout(3000);
  const before = await apart(p);
  const setHidden = (hidden) => p.page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await p.page.waitForTimeout(500);
  const hidden = await p.web(() => ({ show: Module.web.showMs(), frames: Module.web.audioFrames }));
  await p.page.waitForTimeout(3000);
  const later = await p.web(() => ({ show: Module.web.showMs(), frames: Module.web.audioFrames }));
  check(later.show === hidden.show, 'hidden, the picture\'s clock stands still');
  check(later.frames === hidden.frames, 'hidden, the music is paused');
  await setHidden(false);
  await p.page.waitForTimeout(1000);
  const after = await apart(p);
  check(Math.abs(after - before) < 0.25,
        `shown again, picture and music are as far apart as before: ${(before * 1000).toFixed(1)} ms, ` +
        `then ${(after * 1000).toFixed(1)} ms`);
  const playing = await p.web(() => ({ show: Module.web.showMs(), frames: Module.web.audioFrames }));
  await p.page.waitForTimeout(500);
  check((await p.web(() => Module.web.audioFrames)) > playing.frames && (await p.web(() => Module.web.showMs())) > playing.show,
        'and both go on');
  check(p.errors.length === 0, 'no page errors');
}

// Fresh loads (no cache) of the page: when its parts had arrived and ran, and the first text.
async function firstText(browser, url, loads) {
  const steps = ['demo.js', 'demo.wasm', 'wasm ready', 'first draw', 'first text', 'FCP'];
  const rows = [];
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => typeof Module.web.firstTextMs === 'number' &&
                                      performance.getEntriesByName('first-contentful-paint').length, null,
                               { timeout: 30000 });
    rows.push(await page.evaluate(() => {
      const ended = (name) => {
        const r = performance.getEntriesByType('resource').find((e) => e.name.endsWith(name));
        return r ? r.responseEnd : NaN;
      };
      const mark = (name) => (performance.getEntriesByName(name)[0] || { startTime: NaN }).startTime;
      return [ended('demo.js'), ended('demo.wasm'), mark('demo-wasm-ready'), mark('demo-first-draw'),
              Module.web.firstTextMs, mark('first-contentful-paint')];
    }));
    await context.close();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const cell = (x) => (Number.isNaN(x) ? '-' : x.toFixed(1)).padStart(11);
  console.log('load ' + steps.map((s) => s.padStart(11)).join(''));
  rows.forEach((r, i) => console.log(String(i + 1).padStart(4) + ' ' + r.map(cell).join('')));
  console.log('med  ' + steps.map((_, j) => cell(median(rows.map((r) => r[j])))).join(''));
  console.log(`first text ${median(rows.map((r) => r[4])).toFixed(1)} ms after navigation (median of ${loads} loads)`);
}

// The page's clock (performance.now(), ms) as this machine's monotonic clock (ns), which the
// browser's clock and node's hrtime both read: the offset from the round trip that took least.
async function monotonicOffsetNs(p) {
  let best = null;
  for (let i = 0; i < 40; ++i) {
    const before = process.hrtime.bigint();
    const pageMs = await p.web(() => performance.now());
    const after = process.hrtime.bigint();
    const trip = Number(after - before);
    if (!best || trip < best.trip) best = { trip, offset: Number((before + after) / 2n) - pageMs * 1e6 };
  }
  return best;
}

// The whole show with sound; its timeline (frame,presented_ns,part,order,row,ticks,answered_ns) with
// the page's times moved onto the monotonic clock.
async function syncShow(p, timeline) {
  await startShow(p);
  const start = await monotonicOffsetNs(p);
  await p.page.waitForFunction(() => Module.web.audioPath !== undefined, null, { timeout: 10000 });
  check((await p.web(() => Module.web.audioPath)) === 'worklet', 'the sound plays through the AudioWorklet');
  await p.waitEnded(600);
  const end = await monotonicOffsetNs(p);
  check(p.errors.length === 0, 'the show played to its end with no page errors');
  console.log(`page clock to monotonic: ${(start.offset / 1e6).toFixed(3)} ms (round trip ${(start.trip / 1e6).toFixed(2)} ms), ` +
              `at the end ${((end.offset - start.offset) / 1e6).toFixed(3)} ms further`);
  const offset = (start.offset + end.offset) / 2;
  const lines = (await p.web(() => Module.FS.readFile('/timeline.csv', { encoding: 'utf8' }))).split('\n');
  const out = [lines[0]];
  for (const line of lines.slice(1).filter((l) => l)) {
    const c = line.split(',');
    c[1] = String(Math.round(Number(c[1]) + offset));
    c[6] = String(Math.round(Number(c[6]) + offset));
    out.push(c.join(','));
  }
  check(out.length > 1000, `the page's timeline has ${out.length - 1} frames`);
  fs.writeFileSync(timeline, out.join('\n') + '\n');
}

// The page's own thread held up now and then (as a loaded machine or a slow effect would): the
// sound plays on from what was queued, so that picture and music stay as far apart as they were.
async function busyPage(p) {
  await startShow(p);
  await p.page.waitForTimeout(3000);
  const before = await apart(p);
  for (let i = 0; i < 5; ++i) {
    await p.page.evaluate((ms) => {
      const end = performance.now() + ms;
      while (performance.now() < end);
    }, 350);
    await p.page.waitForTimeout(400);
  }
  const after = await apart(p);
  check(Math.abs(after - before) < 0.03 && (await p.web(() => Module.web.audioPath)) === 'worklet',
        `held up five times for 350 ms, picture and music (through the AudioWorklet) are as far apart as ` +
        `before: ${(before * 1000).toFixed(1)} ms, then ${(after * 1000).toFixed(1)} ms`);
  check(p.errors.length === 0, 'no page errors');
}

async function main() {
  const [mode, where, ...rest] = process.argv.slice(2);
  const browser = await launch();
  let server = null;
  try {
    const site = mode === 'single' ? null : await serve(where);
    if (site) server = site.server;
    if (mode === 'show' || mode === 'show-script' || mode === 'nosound') {
      const out = rest[0];
      fs.mkdirSync(out, { recursive: true });
      const p = await open(browser, site.url, { before: mode === 'show-script' ? withoutWorklet : undefined });
      const answer = mode === 'nosound' ? () => p.page.click('#menu-keys button[data-key="55"]')
                                        : () => p.page.keyboard.press('1');
      await playThrough(p, out, answer, { sound: mode === 'nosound' ? null : mode === 'show' ? 'worklet' : 'script' });
      console.log(`first text after ${Math.round(await p.web(() => Module.web.firstTextMs))} ms`);
    } else if (mode === 'first-text') {
      await firstText(browser, site.url, Number(rest[0] || 9));
    } else if (mode === 'sync') {
      await syncShow(await open(browser, site.url + '?timeline'), rest[0]);
    } else if (mode === 'input') {
      await input(await open(browser, site.url, { before: countFullscreen }));
    } else if (mode === 'busy') {
      await busyPage(await open(browser, site.url));
    } else if (mode === 'hidden') {
      await hiddenPage(await open(browser, site.url));
    } else if (mode === 'hold') {
      const [seed, fps, out, frames] = rest;
      fs.mkdirSync(out, { recursive: true });
      const p = await open(browser, `${site.url}?hold=${frames}&seed=${seed}&fps=${fps}`);
      for (const frame of frames.split(',').map(Number)) {
        const end = Date.now() + 600000;
        while ((await p.web(() => Module.web.heldFrame)) !== frame) {
          if (p.errors.length) throw new Error('page error: ' + p.errors[0]);
          if (Date.now() > end) throw new Error(`frame ${frame} was never held`);
          await p.page.waitForTimeout(100);
        }
        const pixels = await p.web(() => Module.web.picturePixels());
        check(pixels.length === 320 * 200 * 4, `frame ${frame} held on the canvas`);
        fs.writeFileSync(path.join(out, `frame-${frame}.rgba`), Buffer.from(pixels));
        await p.page.screenshot({ path: path.join(out, `frame-${frame}.png`) });
        await p.web(() => Module.web.release());
      }
      await p.waitEnded(600);
    } else if (mode === 'single') {
      const out = rest[0];
      fs.mkdirSync(out, { recursive: true });
      const p = await open(browser, 'file://' + path.resolve(where));
      await playThrough(p, out, () => p.page.keyboard.press('7'), { sound: null });
    } else if (mode === 'digest' || mode === 'bench') {
      const [seed = '1', fps = '70', expected] = rest;
      const p = await open(browser, `${site.url}?${mode}&seed=${seed}&fps=${fps}`);
      await p.waitEnded(1800);
      const lines = await p.web(() => Module.web.lines);
      check(await p.web(() => document.body.dataset.ended === '0'), 'the show on the virtual clock ends with code 0');
      if (mode === 'bench') {
        for (const l of lines) console.log(l);
      } else {
        const want = fs.readFileSync(expected, 'utf8').split('\n').filter((l) => l);
        const n = Math.min(want.length, lines.length);
        let i = 0;
        while (i < n && want[i] === lines[i]) ++i;
        check(i === want.length && lines.length === want.length,
              i < n ? `line ${i + 1} differs: page "${lines[i]}", native "${want[i]}"`
                    : `${lines.length} lines from the page, ${want.length} native, all the same`);
      }
    } else {
      throw new Error('unknown mode ' + mode);
    }
  } finally {
    await browser.close();
    if (server) server.close();
  }
}

main().catch((e) => {
  console.error('FAILED: ' + e.message);
  process.exit(1);
});
