// Upload addresses. Each is signed and says who asked for it (when signed in), the
// most it takes and when it lapses; it takes one upload. Uploads already taken are
// remembered until their addresses lapse, and found again after a restart from
// the files they stored.
import { createHmac, timingSafeEqual } from "node:crypto";
import type { Store } from "../storage.js";
import { CREATION_INDEX } from "../storage.js";
import { randomHex } from "../random.js";
import { realNow } from "../clock.js";
import { UPLOAD_ADDRESS_MS, uploadLimitFor } from "../input/limits.js";
import type { Identity } from "./types.js";

export type UploadGrant = { expires: number; nonce: string; limit: number; uploader: string | null };

// Far above the uploads one address lifetime sees on one machine.
const MAX_REMEMBERED = 10_000;

export class UploadAddresses {
  private taken = new Map<string, number>();

  constructor(private readonly secret: Buffer) {}

  /** A token for an address asked for by the function at `udfPath`. */
  issue(udfPath: string, identity: Identity | null): string {
    const grant: UploadGrant = {
      expires: realNow() + UPLOAD_ADDRESS_MS,
      nonce: randomHex(12),
      limit: uploadLimitFor(udfPath),
      uploader: identity?.tokenIdentifier ?? null,
    };
    const body = Buffer.from(JSON.stringify(grant)).toString("base64url");
    return `${body}.${this.mac(body)}`;
  }

  /** The grant a token carries, while it is genuine and has not lapsed; else null. */
  read(token: string | null): UploadGrant | null {
    if (!token) return null;
    const [body, mac] = token.split(".");
    if (!body || !mac) return null;
    const want = this.mac(body);
    if (want.length !== mac.length || !timingSafeEqual(Buffer.from(want), Buffer.from(mac))) return null;
    const grant = JSON.parse(Buffer.from(body, "base64url").toString()) as UploadGrant;
    return grant.expires > realNow() ? grant : null;
  }

  /** Takes the address for one upload; false when it has been taken already. */
  take(grant: UploadGrant): boolean {
    this.forgetLapsed();
    if (this.taken.has(grant.nonce)) return false;
    this.taken.set(grant.nonce, grant.expires);
    return true;
  }

  /** After a restart: the addresses whose uploads were stored while they could still be used. */
  recall(store: Store) {
    const since = realNow() - UPLOAD_ADDRESS_MS;
    for (const row of store.scan(`_storage.${CREATION_INDEX}`, null, null, true, MAX_REMEMBERED)) {
      const doc = JSON.parse(row.json) as { _creationTime: number; uploadAddress?: unknown };
      if (doc._creationTime < since) break;
      if (typeof doc.uploadAddress === "string") this.taken.set(doc.uploadAddress, doc._creationTime + UPLOAD_ADDRESS_MS);
    }
  }

  private forgetLapsed() {
    const now = realNow();
    for (const [nonce, expires] of this.taken) if (expires <= now) this.taken.delete(nonce);
  }

  private mac(body: string) {
    return createHmac("sha256", this.secret).update(body).digest("base64url").slice(0, 32);
  }
}
