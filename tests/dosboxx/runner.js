"use strict";
// One DOSBox-X run (the npm package `emulators`: DOSBox-X compiled to
// WebAssembly), headless under Node, driven over standard input and output
// by tests/harness/dosboxx.py.
//
// Standard input: one JSON request a line; the first is the start,
//   {"conf": dosbox.conf text, "files": [{"path": in the emulator's folder,
//    "host": a host file}], "sound": a host file for the samples or null}
// then {"id": n, "op": ..., ...} as in OPS below. Standard output: one JSON
// line a request, {"id": n, "ok": true, ...} or {"id": n, "ok": false,
// "error": text}, and {"event": "exit"} when DOSBox-X ends by itself.
// Whatever ends standard input ends the run.

const fs = require("fs");
const path = require("path");
const readline = require("readline");
const zlib = require("zlib");

const dist = path.join(__dirname, "node_modules", "emulators", "dist") + path.sep;
require(path.join(dist, "emulators.js"));
// The package builds its screenshots as the browser's ImageData.
global.ImageData = class {
  constructor(data, width, height) {
    this.data = data;
    this.width = width;
    this.height = height;
  }
};
global.emulators.pathPrefix = dist;

function reply(message) {
  process.stdout.write(JSON.stringify(message) + "\n");
}

// CRC-32 of the PNG chunks.
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(kind, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(kind, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// The RGBA picture as an 8-bit RGB PNG. With `keep` a cell `cellWidth`
// pixels wide keeps only its first `keep` columns: DOSBox-X draws text cells
// 9 pixels wide, the 9th a copy of the 8th or the background, and the screen
// reader takes cells of 8.
function png(image, cellWidth, keep) {
  const columns = [];
  for (let x = 0; x < image.width; x++) if (!keep || x % cellWidth < keep) columns.push(x);
  const stride = columns.length * 3 + 1;
  const raw = Buffer.alloc(stride * image.height);
  for (let y = 0; y < image.height; y++) {
    let o = y * stride + 1;
    for (const x of columns) {
      const i = (y * image.width + x) * 4;
      raw[o++] = image.data[i];
      raw[o++] = image.data[i + 1];
      raw[o++] = image.data[i + 2];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(columns.length, 0);
  header.writeUInt32BE(image.height, 4);
  header[8] = 8;  // depth
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk("IHDR", header), chunk("IDAT", zlib.deflateSync(raw)),
                        chunk("IEND", Buffer.alloc(0))]);
}

function exists(node, parts) {
  if (parts.length === 0) return node.nodes === null;
  const next = (node.nodes || []).find((n) => n.name === parts[0]);
  return next !== undefined && exists(next, parts.slice(1));
}

let ci = null;
let console_text = "";
let samples = [];
let sampleCount = 0;

const OPS = {
  // Keys pressed together and let go 16 ms later (GLFW key codes).
  async key(r) {
    ci.simulateKeyPress(...r.codes);
    return {};
  },
  async keyEvent(r) {
    ci.sendKeyEvent(r.code, r.pressed);
    return {};
  },
  // The pointer at (x, y), each 0 to 1 of the window.
  async mouseMotion(r) {
    ci.sendMouseMotion(r.x, r.y);
    return {};
  },
  async mouseRelative(r) {
    ci.sendMouseRelativeMotion(r.dx, r.dy);
    return {};
  },
  // Button 0 left, 1 middle, 2 right.
  async mouseButton(r) {
    ci.sendMouseButton(r.button, r.pressed);
    return {};
  },
  async screenshot(r) {
    const image = await ci.screenshot();
    const cell = image.width === 720 ? 9 : 8;
    fs.writeFileSync(r.path, png(image, cell, r.narrow ? 8 : 0));
    return {width: image.width, height: image.height};
  },
  // A file of the emulator's folder to a host file; found: false if absent.
  // Looked for in the tree first: the package never settles a read of a
  // missing file, and refuses every later read of that name.
  async read(r) {
    if (!exists(await ci.fsTree(), r.path.split("/"))) return {found: false};
    const data = await ci.fsReadFile(r.path);
    fs.writeFileSync(r.out, data);
    return {found: true, size: data.length};
  },
  async write(r) {
    await ci.fsWriteFile(r.path, fs.readFileSync(r.host));
    return {};
  },
  async remove(r) {
    return {removed: await ci.fsDeleteFile(r.path)};
  },
  // What DOSBox-X's console wrote so far.
  async console() {
    return {text: console_text};
  },
  // The samples from r.from (0 by default) on, while the run goes on too:
  // a short copy, so that a wait that polls stalls the emulator little.
  async sound(r) {
    const from = Math.min(r.from || 0, sampleCount);
    const all = new Float32Array(sampleCount - from);
    let at = 0;
    let index = 0;
    for (const s of samples) {
      if (index + s.length > from) {
        const part = index < from ? s.subarray(from - index) : s;
        all.set(part, at);
        at += part.length;
      }
      index += s.length;
    }
    fs.writeFileSync(r.out, Buffer.from(all.buffer));
    return {rate: ci.soundFrequency(), samples: sampleCount};
  },
  async exit() {
    await ci.exit();
    return {};
  },
};

async function serve(lines) {
  const start = JSON.parse((await lines.next()).value);
  const init = [{dosboxConf: start.conf, jsdosConf: {version: "8"}}];
  for (const f of start.files) init.push({path: f.path, contents: fs.readFileSync(f.host)});
  ci = await global.emulators.dosboxXNode(init);
  ci.events().onStdout((text) => {
    console_text += text;
  });
  if (start.sound) {
    ci.events().onSoundPush((s) => {
      samples.push(Float32Array.from(s));
      sampleCount += s.length;
    });
  }
  ci.events().onExit(() => reply({event: "exit"}));
  reply({event: "started"});
  for (;;) {
    const next = await lines.next();
    if (next.done) break;
    const r = JSON.parse(next.value);
    try {
      reply(Object.assign({id: r.id, ok: true}, await OPS[r.op](r)));
    } catch (e) {
      reply({id: r.id, ok: false, error: String(e && e.stack || e)});
    }
    if (r.op === "exit") break;
  }
  process.exit(0);
}

// A stray rejection inside the package would end Node (its default); it is
// logged instead, and the request that waits on it times out in the harness.
process.on("unhandledRejection", (e) => {
  process.stderr.write("unhandled rejection: " + String(e && e.stack || e) + "\n");
});

const lines = readline.createInterface({input: process.stdin})[Symbol.asyncIterator]();
serve(lines).catch((e) => {
  process.stderr.write(String(e && e.stack || e) + "\n");
  process.exit(1);
});
