// A small PE32+ reader: headers and the resource tree, enough to check what the build embedded.
import { readFileSync } from 'node:fs';

export function readPe(file) {
  const b = readFileSync(file);
  if (b.toString('latin1', 0, 2) !== 'MZ') throw new Error(`${file}: not an executable`);
  const pe = b.readUInt32LE(0x3c);
  if (b.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error(`${file}: no PE signature`);
  const coff = pe + 4;
  const sections = b.readUInt16LE(coff + 2);
  const optSize = b.readUInt16LE(coff + 16);
  const opt = coff + 20;
  if (b.readUInt16LE(opt) !== 0x20b) throw new Error(`${file}: not PE32+`);
  const subsystem = b.readUInt16LE(opt + 68);
  const stackReserve = Number(b.readBigUInt64LE(opt + 72));
  const resourceRva = b.readUInt32LE(opt + 112 + 2 * 8);
  const table = [];
  for (let i = 0, s = opt + optSize; i < sections; i++, s += 40) {
    table.push({ va: b.readUInt32LE(s + 12), size: Math.max(b.readUInt32LE(s + 8), b.readUInt32LE(s + 16)), raw: b.readUInt32LE(s + 20) });
  }
  const offset = (rva) => {
    const s = table.find((t) => rva >= t.va && rva < t.va + t.size);
    if (!s) throw new Error(`RVA ${rva.toString(16)} outside every section`);
    return rva - s.va + s.raw;
  };
  const root = resourceRva ? offset(resourceRva) : 0;
  // Entries of one resource directory: { id, dir | data }.
  const entries = (dirOffset) => {
    const count = b.readUInt16LE(dirOffset + 12) + b.readUInt16LE(dirOffset + 14);
    const out = [];
    for (let i = 0, e = dirOffset + 16; i < count; i++, e += 8) {
      const name = b.readUInt32LE(e);
      const target = b.readUInt32LE(e + 4);
      const id = name & 0x80000000 ? `name@${name & 0x7fffffff}` : name;
      out.push(target & 0x80000000 ? { id, dir: root + (target & 0x7fffffff) } : { id, data: root + target });
    }
    return out;
  };
  // Resource bytes by type and id (first language).
  const resource = (type, id) => {
    if (!root) return null;
    const t = entries(root).find((e) => e.id === type);
    const n = t && entries(t.dir).find((e) => e.id === id);
    const lang = n && entries(n.dir)[0];
    if (!lang) return null;
    const rva = b.readUInt32LE(lang.data);
    const size = b.readUInt32LE(lang.data + 4);
    return b.subarray(offset(rva), offset(rva) + size);
  };
  const ids = (type) => {
    const t = root && entries(root).find((e) => e.id === type);
    return t ? entries(t.dir).map((e) => e.id) : [];
  };
  return { subsystem, stackReserve, resource, ids };
}

export const RT_ICON = 3, RT_GROUP_ICON = 14, RT_VERSION = 16, RT_MANIFEST = 24;

// GRPICONDIR entries: width and height (0 means 256), bit depth and the icon's resource id.
export function iconGroup(bytes) {
  const count = bytes.readUInt16LE(4);
  const out = [];
  for (let i = 0, e = 6; i < count; i++, e += 14) {
    out.push({ width: bytes[e] || 256, height: bytes[e + 1] || 256, bits: bytes.readUInt16LE(e + 6), id: bytes.readUInt16LE(e + 12) });
  }
  return out;
}

// The version resource: its string table and the fixed file version.
export function versionInfo(bytes) {
  const text = bytes.toString('utf16le');
  const strings = {};
  for (const key of ['CompanyName', 'FileDescription', 'FileVersion', 'ProductName', 'ProductVersion']) {
    const m = text.match(new RegExp(`${key}\\0+([^\\0]*)`));
    if (m) strings[key] = m[1];
  }
  let fixed = null;
  for (let i = 0; i + 16 <= bytes.length; i += 4) {
    if (bytes.readUInt32LE(i) === 0xfeef04bd) {
      const ms = bytes.readUInt32LE(i + 8), ls = bytes.readUInt32LE(i + 12);
      fixed = [ms >>> 16, ms & 0xffff, ls >>> 16, ls & 0xffff].join('.');
      break;
    }
  }
  return { strings, fixed };
}
