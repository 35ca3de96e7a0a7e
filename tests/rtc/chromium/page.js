// One Chromium peer per call id, driven by JSON commands over the relay's
// WebSocket. Every reply carries the command's seq.
'use strict';

const socket = new WebSocket(`ws://${location.host}/ws`);
const calls = new Map();
let queue = Promise.resolve();
// When set ({padCode, clock}), calls send a stamped canvas (picture_stamp.js) instead of the camera.
let stamped = null;

function emit(event) { socket.send(JSON.stringify(event)); }

window.addEventListener('error', (e) => emit({event: 'error', message: String(e.message)}));
window.addEventListener('unhandledrejection', (e) => emit({event: 'error', message: String(e.reason)}));

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Deterministic content: printable ASCII for text, every byte value for binary.
function content(size, binary, seed) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; ++i) bytes[i] = binary ? (i * 31 + seed) & 0xff : 33 + ((i * 7 + seed) % 94);
  return bytes;
}

// The capabilities of one codec (and retransmission unless rtx is false), H.264 constrained baseline first.
function codecsFor(name, rtx) {
  const all = RTCRtpReceiver.getCapabilities('video').codecs;
  const wanted = all.filter((c) => c.mimeType.toLowerCase() === `video/${name.toLowerCase()}`);
  const rank = (c) => (c.sdpFmtpLine || '').includes('packetization-mode=1') * 2 +
                      (c.sdpFmtpLine || '').includes('profile-level-id=42e01f');
  wanted.sort((a, b) => rank(b) - rank(a));
  return rtx === false ? wanted : wanted.concat(all.filter((c) => c.mimeType.toLowerCase() === 'video/rtx'));
}

function watchChannel(id, call, channel) {
  call.channel = channel;
  channel.binaryType = 'arraybuffer';
  const opened = () => emit({event: 'channel-open', id, label: channel.label});
  if (channel.readyState === 'open') opened();
  else channel.onopen = opened;
  channel.onclose = () => emit({event: 'channel-closed', id});
  let order = Promise.resolve();
  channel.onmessage = (e) => {
    const binary = typeof e.data !== 'string';
    const bytes = binary ? new Uint8Array(e.data) : new TextEncoder().encode(e.data);
    order = order.then(async () =>
      emit({event: 'message', id, binary, size: bytes.length, sha256: await sha256(bytes)}));
  };
}

async function openMedia(width, height) {
  if (!stamped)
    return navigator.mediaDevices.getUserMedia({
      audio: true, video: {width: {exact: width}, height: {exact: height}, frameRate: 30}});
  const media = await navigator.mediaDevices.getUserMedia({audio: true});
  media.addTrack(PictureStamp.track({width, height, fps: 30, padCode: stamped.padCode, clockMicros: stamped.clock}));
  return media;
}

const handlers = {
  // Calls opened from now on send the stamped canvas of this phone code (none: the camera again);
  // clock is the machine's steady clock in microseconds as the command was sent.
  async stamp({padCode, clock}) {
    stamped = padCode ? {padCode, clock: clock || 0} : null;
    return {identity: padCode ? PictureStamp.identityOf(padCode) : 0};
  },

  async open({id, role, codec, rtx, width, height}) {
    const pc = new RTCPeerConnection();
    const call = {pc, channel: null, media: null};
    calls.set(id, call);
    pc.onicecandidate = (e) => {
      if (e.candidate && e.candidate.candidate)
        emit({event: 'candidate', id, candidate: e.candidate.candidate, mid: e.candidate.sdpMid,
              mlineIndex: e.candidate.sdpMLineIndex});
    };
    pc.onconnectionstatechange = () => emit({event: 'state', id, state: pc.connectionState});
    pc.ondatachannel = (e) => watchChannel(id, call, e.channel);
    call.media = await openMedia(width, height);
    if (role !== 'offer') return {};
    for (const track of call.media.getTracks()) {
      const transceiver = pc.addTransceiver(track, {direction: 'sendonly', streams: [call.media]});
      if (track.kind === 'video' && codec) transceiver.setCodecPreferences(codecsFor(codec, rtx));
      if (track.kind === 'video' && stamped) await PictureStamp.keepSize(transceiver.sender);
    }
    watchChannel(id, call, pc.createDataChannel('chat'));
    await pc.setLocalDescription(await pc.createOffer());
    emit({event: 'sdp', id, type: 'offer', sdp: pc.localDescription.sdp});
    return {};
  },

  async sdp({id, type, sdp}) {
    const call = calls.get(id);
    await call.pc.setRemoteDescription({type, sdp});
    if (type !== 'offer') return {};
    // Answer a receive-only offer by sending the capture on its m-lines.
    for (const transceiver of call.pc.getTransceivers()) {
      const track = call.media.getTracks().find((t) => t.kind === transceiver.receiver.track.kind);
      if (!track) continue;
      await transceiver.sender.replaceTrack(track);
      transceiver.sender.setStreams(call.media);
      transceiver.direction = 'sendonly';
    }
    await call.pc.setLocalDescription(await call.pc.createAnswer());
    emit({event: 'sdp', id, type: 'answer', sdp: call.pc.localDescription.sdp});
    return {};
  },

  // The camera at another size: the old capture ends first, as the fake
  // device is opened at one size at a time.
  async capture({id, width, height}) {
    const call = calls.get(id);
    const old = call.media.getVideoTracks()[0];
    old.stop();
    const fresh = await navigator.mediaDevices.getUserMedia({
      video: {width: {exact: width}, height: {exact: height}, frameRate: 30}});
    const track = fresh.getVideoTracks()[0];
    call.media.removeTrack(old);
    call.media.addTrack(track);
    for (const transceiver of call.pc.getTransceivers())
      if (transceiver.sender.track === old) await transceiver.sender.replaceTrack(track);
    return {};
  },

  async candidate({id, candidate, mid, mlineIndex}) {
    await calls.get(id).pc.addIceCandidate({candidate, sdpMid: mid, sdpMLineIndex: mlineIndex});
    return {};
  },

  async send({id, size, binary, seed}) {
    const bytes = content(size, binary, seed);
    const channel = calls.get(id).channel;
    channel.send(binary ? bytes : new TextDecoder().decode(bytes));
    return {size, sha256: await sha256(bytes)};
  },

  // The statistics objects of the types asked for.
  async stats({id, types}) {
    const report = await calls.get(id).pc.getStats();
    const stats = [];
    report.forEach((s) => { if (!types || types.includes(s.type)) stats.push(s); });
    return {stats};
  },

  async close({id}) {
    const call = calls.get(id);
    if (!call) return {};
    call.media.getTracks().forEach((t) => t.stop());
    call.pc.close();
    calls.delete(id);
    return {};
  },
};

// Commands run one after another, so a candidate never overtakes its description.
socket.onmessage = (e) => {
  const command = JSON.parse(e.data);
  queue = queue.then(async () => {
    try {
      const result = await handlers[command.cmd](command);
      emit(Object.assign({event: 'reply', seq: command.seq, id: command.id, ok: true}, result));
    } catch (err) {
      emit({event: 'reply', seq: command.seq, id: command.id, ok: false, error: String(err)});
    }
  });
};
