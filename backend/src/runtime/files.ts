// File storage: bytes on disk under their storage id, a `_storage` document per file,
// signed upload addresses, and the storage calls functions make.
import { createHash } from "node:crypto";
import { promises as fsp, mkdirSync, renameSync } from "node:fs";
import path from "node:path";
import type { Store, Doc } from "../storage.js";
import { randomHex } from "../random.js";
import { UploadAddresses, type UploadGrant } from "./uploadAddresses.js";
import type { Exec } from "./exec.js";
import type { SystemWrites } from "./writes.js";
import type { Documents } from "./documents.js";
import type { ReadSet } from "./types.js";

/** A file written and synced in the incoming folder, not yet recorded. */
export type StagedFile = { tmp: string; sha256: string; size: number };

export type FilesOptions = { store: Store; writes: SystemWrites; documents: Documents; dir: string; apiUrl: string; secret: Buffer };

export class Files {
  private readonly addresses: UploadAddresses;

  constructor(private readonly o: FilesOptions) {
    mkdirSync(o.dir, { recursive: true });
    this.addresses = new UploadAddresses(o.secret);
    this.addresses.recall(o.store);
  }

  filePath(storageId: string) {
    return path.join(this.o.dir, storageId.replace(/[^0-9a-z]/g, ""));
  }

  /** The file's `_storage` document, recorded as read; null for anything else. */
  meta(reads: ReadSet | null, storageId: unknown): Doc | null {
    if (typeof storageId !== "string" || this.o.store.tableOfId(storageId) !== "_storage") return null;
    reads?.docs.add(storageId);
    return this.o.store.get(storageId);
  }

  /** The folder where a file is written before it is recorded (beside the stored ones, so that a rename moves it). */
  get incoming() {
    return this.o.dir;
  }

  /** Stores bytes as a file: written and synced to disk first, then recorded. */
  async store(bytes: Buffer, contentType: string | null): Promise<string> {
    const tmp = path.join(this.o.dir, `.upload-${randomHex(8)}`);
    const handle = await fsp.open(tmp, "wx", 0o600);
    try {
      await handle.writeFile(bytes);
      await handle.sync();
    } finally {
      await handle.close();
    }
    return this.adopt({ tmp, sha256: createHash("sha256").update(bytes).digest("base64"), size: bytes.length }, contentType);
  }

  /**
   * Records a file already written and synced in `incoming`, moving it under its new
   * id. An upload keeps who asked for its address and which address it used.
   */
  async adopt(file: StagedFile, contentType: string | null, from?: UploadGrant): Promise<string> {
    try {
      return await this.o.writes.run(() => {
        const doc = this.o.store.insert("_storage", {
          sha256: file.sha256,
          size: file.size,
          ...(contentType ? { contentType } : {}),
          ...(from?.uploader ? { uploader: from.uploader } : {}),
          ...(from ? { uploadAddress: from.nonce } : {}),
        });
        // Renamed inside the transaction so that a failed commit leaves no stray file under the id.
        renameSync(file.tmp, this.filePath(doc._id));
        return doc._id;
      });
    } catch (e) {
      await fsp.rm(file.tmp, { force: true });
      throw e;
    }
  }

  async delete(exec: Exec, storageId: string) {
    await this.o.writes.from(exec, () => this.o.documents.remove(storageId, "_storage"));
    // The bytes go once the removal is on disk: a mutation may still fail and keep the
    // record. A crash in between leaves only an unreachable file.
    const removeBytes = () => fsp.rm(this.filePath(storageId), { force: true });
    if (exec.afterCommit) exec.afterCommit.push(removeBytes);
    else await removeBytes();
  }

  async readBlob(reads: ReadSet | null, storageId: unknown): Promise<Blob | null> {
    const meta = this.meta(reads, storageId);
    if (!meta) return null;
    const bytes = await fsp.readFile(this.filePath(meta._id));
    return new Blob([bytes], typeof meta.contentType === "string" && meta.contentType ? { type: meta.contentType } : {});
  }

  /** Where a client downloads the file. */
  fileUrl(storageId: string): string {
    return `${this.o.apiUrl}/api/storage/${storageId}`;
  }

  /** An upload address for the function running in `exec`, on behalf of its caller. */
  uploadUrl(exec: Exec): string {
    return `${this.o.apiUrl}/api/storage/upload?token=${this.addresses.issue(exec.udfPath, exec.identity)}`;
  }

  /** What an upload address allows, while it is genuine and has not lapsed. */
  readUploadToken(token: string | null): UploadGrant | null {
    return this.addresses.read(token);
  }

  /** Takes the address for this upload; false when it took one already. */
  takeUpload(grant: UploadGrant): boolean {
    return this.addresses.take(grant);
  }
}
