// The header of a server's text frame: final, unmasked, with the payload's length. Lets
// a message go out in several chunks written one after another to the socket.

export function textFrameHeader(size: number): Buffer {
  if (size < 126) return Buffer.from([0x81, size]);
  if (size < 65536) {
    const header = Buffer.allocUnsafe(4);
    header[0] = 0x81;
    header[1] = 126;
    header.writeUInt16BE(size, 2);
    return header;
  }
  const header = Buffer.allocUnsafe(10);
  header[0] = 0x81;
  header[1] = 127;
  header.writeBigUInt64BE(BigInt(size), 2);
  return header;
}
