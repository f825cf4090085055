// The browser's side of the page's machine (src/web/web_platform.h): the canvas, the keys and taps,
// Web Audio, the show clock that stands still while the page is hidden, and the page's modes. It
// runs before the program and is reached from it as Module.web.
(() => {
  const params = new URLSearchParams(location.search);
  const web = (Module.web = {});
  // 0 the show; on the virtual clock 1 demo-digest's lines, 2 each effect's frame time, 3 the
  // frames listed held on the canvas one after another.
  web.mode = params.has('digest') ? 1 : params.has('bench') ? 2 : params.has('hold') ? 3 : 0;
  web.hold = web.mode === 3 ? params.get('hold').split(',').map(Number) : [];
  // The frame held, and how it is let go; the picture as it is on the canvas, RGBA.
  web.heldFrame = -1;
  web.held = (frame) => new Promise((resolve) => {
    web.heldFrame = frame;
    web.release = () => {
      web.heldFrame = -1;
      resolve();
    };
  });
  web.timeline = params.has('timeline') ? 1 : 0;
  web.seed = Number(params.get('seed') || 1);
  web.fps = Number(params.get('fps') || 70);
  web.lines = [];
  if (web.mode !== 0) Module.print = (line) => web.lines.push(line);
  web.ended = (code) => {
    web.exitCode = code;
    document.body.dataset.ended = String(code);
  };

  // The show clock: performance.now() less the time the page was hidden. Hidden, the page pauses
  // picture and music together: the browser stops its animation frames and the sound is suspended.
  // A picture that caught up instead would start the next effect late, out of step with its music
  // for the whole effect; paused, the show goes on where it was left, as it would have played.
  let hiddenSince = document.hidden ? performance.now() : null;
  let hiddenTotal = 0;
  let lastShown = 0;
  web.showMs = () => (hiddenSince !== null ? hiddenSince : performance.now()) - hiddenTotal;
  const showTime = (t) => (lastShown = Math.max(lastShown, t - hiddenTotal));
  document.addEventListener('visibilitychange', () => {
    const now = performance.now();
    if (document.hidden) {
      if (hiddenSince === null) hiddenSince = now;
      if (audio && audio.state === 'running') audio.suspend();
    } else {
      if (hiddenSince !== null) hiddenTotal += now - hiddenSince;
      hiddenSince = null;
      if (audio && audio.state === 'suspended') audio.resume();
    }
  });

  // The canvas: the picture (320x200 or the 720x400 text screen) goes to a whole-number multiple,
  // nearest, then linearly filtered into the 4:3 box: the window's sharp-bilinear look.
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d');
  const sharp = document.createElement('canvas');
  const sharpContext = sharp.getContext('2d');
  const present = () => {
    if (!web.pictureWidth) return;
    const at = Module._web_fit_box(canvas.width, canvas.height) >> 2;
    const [x, y, w, h] = HEAP32.subarray(at, at + 4);
    const kx = Math.max(1, Math.floor(w / picture.width));
    const ky = Math.max(1, Math.floor(h / picture.height));
    if (sharp.width !== picture.width * kx || sharp.height !== picture.height * ky) {
      sharp.width = picture.width * kx;
      sharp.height = picture.height * ky;
    }
    sharpContext.imageSmoothingEnabled = false;
    sharpContext.drawImage(picture, 0, 0, sharp.width, sharp.height);
    screen.fillStyle = '#000';
    screen.fillRect(0, 0, canvas.width, canvas.height);
    screen.imageSmoothingEnabled = true;
    screen.imageSmoothingQuality = 'low';
    screen.drawImage(sharp, x, y, w, h);
  };
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    present();
  };
  addEventListener('resize', fit);
  fit();
  web.draw = (bytes, width, height) => {
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
    }
    web.pictureWidth = width;
    if (width === 320) web.graphicsFrames = (web.graphicsFrames || 0) + 1;
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
    pictureContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    present();
    if (web.firstTextMs === undefined) {
      web.firstTextMs = null;
      requestAnimationFrame((t) => (web.firstTextMs = t));
    }
  };
  web.picturePixels = () => Array.from(pictureContext.getImageData(0, 0, picture.width, picture.height).data);
  web.nextFrame = () => new Promise((resolve) => requestAnimationFrame((t) => resolve(showTime(t))));

  // Keys as the DOS program reads them: the character typed, Enter 13, Escape 27, Backspace 8,
  // Tab 9, Ctrl with a letter its control code, every other key 0. Modifiers alone are no key;
  // Alt+Enter switches full screen; the browser keeps its own shortcuts (Ctrl, Cmd, F1..F12).
  web.keys = [];
  let keyWaiter = null;
  const pushKey = (code) => {
    unlockAudio();
    if (web.keys.length < 16) web.keys.push(code);
    if (keyWaiter) keyWaiter();
  };
  web.waitKey = (ms) =>
    new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        keyWaiter = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      keyWaiter = done;
    });
  const toggleFullscreen = () => {
    const root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement)
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    else if (root.requestFullscreen || root.webkitRequestFullscreen)
      (root.requestFullscreen || root.webkitRequestFullscreen).call(root);
  };
  const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
                             'ScrollLock', 'Fn', 'Dead']);
  const named = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (modifiers.has(e.key) || e.metaKey || (e.ctrlKey && e.altKey) || /^F\d+$/.test(e.key)) return;
    let code = 0;
    if (e.key.length === 1) {
      code = e.key.charCodeAt(0);
      if (e.ctrlKey && /^[a-z]$/i.test(e.key)) code &= 31;
      else if (e.ctrlKey) return;
      if (code >= 128) code = 0;
    } else if (e.ctrlKey) {
      return;
    } else if (e.key in named) {
      code = named[e.key];
    }
    e.preventDefault();
    pushKey(code);
  });

  // A tap or a click is a key (Enter); two within a moment switch full screen instead. While the
  // sound menu waits, only its buttons answer: a phone has no other way to say 1 or 7.
  const menu = document.getElementById('menu-keys');
  let menuShown = false;
  web.menuKeys = (shown) => {
    menuShown = !!shown;
    menu.hidden = !shown;
  };
  for (const button of menu.querySelectorAll('button'))
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      pushKey(Number(button.dataset.key));
    });
  let tapTimer = null;
  addEventListener('pointerdown', (e) => {
    if (e.button > 0) return;
    unlockAudio();
    if (tapTimer !== null) {
      clearTimeout(tapTimer);
      tapTimer = null;
      toggleFullscreen();
      return;
    }
    tapTimer = setTimeout(() => {
      tapTimer = null;
      if (!menuShown) pushKey(13);
    }, 300);
  });

  // Web Audio: a processor node pulls the player's frames block by block. Each block's context
  // time (playbackTime) is kept, so that the frame heard now is found from the output's time stamp.
  const Block = 1024;
  // What has been played, for anyone who asks (the tests): frames pulled, the loudest sample.
  web.audioFrames = 0;
  web.audioPeak = 0;
  let audio = null;
  let node = null;
  let blocks = [];
  let streamFrames = 0;
  const unlockAudio = () => {
    if (audio && audio.state === 'suspended' && !document.hidden) audio.resume();
  };
  web.audioOpen = (rate) => {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
      audio = new Context({ sampleRate: rate, latencyHint: 'interactive' });
    } catch (e) {
      try {
        audio = new Context();
      } catch (e2) {
        return 0;
      }
    }
    if (document.hidden) audio.suspend();
    web.audioRate = audio.sampleRate;
    return audio.sampleRate;
  };
  web.audioStart = () => {
    if (!audio || node) return;
    blocks = [];
    streamFrames = 0;
    node = audio.createScriptProcessor(Block, 0, 2);
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer;
      const n = out.length;
      const left = out.getChannelData(0);
      const right = out.getChannelData(1);
      const at = Module._web_audio_render(n) >> 1;
      if (!at) {
        left.fill(0);
        right.fill(0);
        return;
      }
      const samples = HEAP16.subarray(at, at + 2 * n);
      let peak = web.audioPeak;
      for (let i = 0; i < n; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
        peak = Math.max(peak, Math.abs(samples[2 * i]), Math.abs(samples[2 * i + 1]));
      }
      web.audioPeak = peak;
      web.audioFrames = streamFrames + n;
      blocks.push({ time: e.playbackTime, first: streamFrames, frames: n });
      if (blocks.length > 64) blocks.shift();
      streamFrames += n;
    };
    node.connect(audio.destination);
  };
  web.audioStop = () => {
    if (!node) return;
    node.onaudioprocess = null;
    node.disconnect();
    node = null;
  };
  web.audioClose = () => {
    web.audioStop();
    if (audio) audio.close();
    audio = null;
  };
  // The context time heard now: the output's time stamp, carried forward to this moment.
  const heardTime = () => {
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0 && audio.state === 'running')
      return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    return audio.currentTime - (audio.outputLatency || audio.baseLatency || 0);
  };
  web.audioHeardFrame = () => {
    if (!audio || blocks.length === 0) return 0;
    const t = heardTime();
    for (let i = blocks.length - 1; i >= 0; --i) {
      const b = blocks[i];
      if (b.time <= t) return b.first + Math.min(b.frames - 1, Math.floor((t - b.time) * audio.sampleRate));
    }
    return blocks[0].first;
  };
})();
