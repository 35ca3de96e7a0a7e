// The checkable marks of phone-media/CaptureStamp.h drawn into a canvas, for
// the phones that run in Chromium: a moving picture with a time row, a frame
// row (number and identity) and a reference column, sent as a video track.
'use strict';

const PictureStamp = (() => {
  const BITS = 40;
  const DARK = 16, LIGHT = 235, MIDDLE = 128;

  // The encoder turns canvas grey into studio-range luma: 0 → 16, 255 → 235.
  function grey(luma) {
    const g = Math.round((luma - DARK) * 255 / (LIGHT - DARK));
    return `rgb(${g},${g},${g})`;
  }

  // FNV-1a of the code's bytes, low 16 bits, as CaptureStamp::identityOf.
  function identityOf(padCode) {
    let hash = 2166136261;
    for (const byte of new TextEncoder().encode(padCode)) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
    return hash & 0xffff;
  }

  function check(value) {
    return (value ^ (value >>> 8) ^ (value >>> 16) ^ (value >>> 24) ^ 0xa5) & 0xff;
  }

  function blockSize(width) {
    if (width >= BITS * 16) return 16;
    return width >= BITS * 8 ? 8 : 4;
  }

  function drawWord(context, block, top, value) {
    const checkBits = check(value);
    for (let bit = 0; bit < BITS; ++bit) {
      const on = bit < 32 ? (value >>> (31 - bit)) & 1 : (checkBits >>> (39 - bit)) & 1;
      context.fillStyle = grey(on ? LIGHT : DARK);
      context.fillRect(bit * block, top, block, block);
    }
  }

  // clockMicros: the steady clock of the machine (CLOCK_MONOTONIC, µs) when
  // called, so the time row reads on the same clock as the native phones'.
  function track({width, height, fps = 30, padCode, clockMicros = 0}) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {alpha: false});
    // Chromium paces the capture itself: pictures taken in one millisecond
    // would share an RTP timestamp.
    const video = canvas.captureStream(fps).getVideoTracks()[0];
    const block = blockSize(width);
    const timeTop = (Math.floor(height / block) - 2) * block;
    const frameTop = timeTop - block;
    const referenceLeft = (Math.floor(width / block) - 1) * block;
    const identity = identityOf(padCode);
    const origin = performance.now();
    let number = 0;

    function draw() {
      ++number;
      const t = number / fps;
      context.fillStyle = '#1d3557';
      context.fillRect(0, 0, width, height);
      // A bar and a disc that move, inside the part the marks leave free.
      const free = referenceLeft;
      context.fillStyle = '#e63946';
      context.fillRect(((t * 160) % free), 0, block * 2, frameTop);
      context.fillStyle = '#f1faee';
      context.beginPath();
      const radius = Math.min(free, frameTop) / 8;
      const x = radius + (free - 2 * radius) * (0.5 + 0.5 * Math.sin(t * 2.1));
      const y = radius + (frameTop - 2 * radius) * (0.5 + 0.5 * Math.cos(t * 1.3));
      context.arc(x, y, radius, 0, 2 * Math.PI);
      context.fill();
      for (let row = 0; (row + 1) * block <= frameTop; ++row) {
        context.fillStyle = grey([LIGHT, DARK, MIDDLE][row % 3]);
        context.fillRect(referenceLeft, row * block, block, block);
      }
      drawWord(context, block, frameTop, (((number & 0xffff) << 16) | identity) >>> 0);
      const micros = clockMicros + Math.round((performance.now() - origin) * 1000);
      drawWord(context, block, timeTop, micros % 4294967296 >>> 0);
    }

    // Late timers do not catch up in a burst.
    const interval = 1000 / fps;
    let due = performance.now();
    (function tick() {
      if (video.readyState === 'ended') return;
      draw();
      due = Math.max(due + interval, performance.now() + interval / 2);
      setTimeout(tick, due - performance.now());
    })();
    return video;
  }

  // Fewer pictures rather than smaller ones when the bandwidth is short: the
  // marks are read at the size they were drawn.
  async function keepSize(sender) {
    const parameters = sender.getParameters();
    parameters.degradationPreference = 'maintain-resolution';
    await sender.setParameters(parameters);
  }

  return {track, keepSize, identityOf};
})();
