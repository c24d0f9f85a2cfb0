import type { KeyObject } from "node:crypto";

export type B64Box = { iv: string; ct: string };
export type B64Sealed = { epk: string; iv: string; ct: string };
export type B64Backup = { iv: string; ct: string; salt: string; iterations: number };

export function b64(bytes: Uint8Array): string;
export function unb64(text: string): Buffer;
export function label(kind: string, id: string): string;
export type Draw = (length: number) => Uint8Array;
export function gcmSeal(key: Uint8Array, plaintext: Uint8Array, aad?: string, draw?: Draw): { iv: Buffer; ct: Buffer };
export function gcmOpen(key: Uint8Array, iv: Uint8Array, ct: Buffer, aad?: string): Buffer;
export function boxSeal(key: Uint8Array, plaintext: Uint8Array, aad?: string, draw?: Draw): B64Box;
export function boxOpen(key: Uint8Array, box: B64Box, aad?: string): Buffer;
export type NodeKeyPair = { publicKey: string; pkcs8: Buffer; privateKey: KeyObject };
export function newKeyPair(): NodeKeyPair;
export function keyPairFrom(d: Uint8Array): NodeKeyPair & { jwk: JsonWebKey };
export function privateKeyFromPkcs8(pkcs8: Uint8Array): KeyObject;
export function sealTo(publicKey: string, plaintext: Uint8Array, draw?: Draw): B64Sealed;
export function openSealedWith(privateKey: KeyObject, publicKey: string, sealed: B64Sealed): Buffer;
export function makeBackup(passphrase: string, pkcs8: Uint8Array, iterations?: number, draw?: Draw): B64Backup;
export function createAccountWith(passphrase: string, draw: Draw): { publicKey: string; backup: B64Backup; vault: B64Sealed };
export function openBackup(passphrase: string, backup: B64Backup): Buffer;
export function fingerprintOf(publicKey: string): string;
