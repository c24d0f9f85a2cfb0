// Results that are the same for every member (the company's people, everyone's alike)
// come in once per member: the first copy of a large one is kept and handed to the
// others, so each member's live query does not hold its own copy of the same text.
// Kept by function and arguments (the `kin`), and compared with the few of that kin:
// looked up by the text itself, each large answer was hashed whole on the writer's
// thread, which cost more than encoding it; two texts of different lengths are told
// apart at once.
import { textBytes, type TextBytes } from "../runtime/textBytes.js";

export type KeptLimits = { minChars: number; maxChars: number; maxTexts: number };

const LIMITS: KeptLimits = { minChars: 4096, maxChars: 1 << 20, maxTexts: 64 };

type Kept = { text: string; bytes: TextBytes; kin: string };

export class KeptTexts {
  /** The latest texts of each kin, newest first. */
  private byKin = new Map<string, Kept[]>();
  /** Every kept text, oldest first; a text found again moves to the end. */
  private order = new Set<Kept>();

  constructor(private readonly limits: KeptLimits = LIMITS) {}

  /** A result's JSON as bytes: the kept copy where an equal one of its kin came in lately. */
  of(json: string | TextBytes, kin = ""): TextBytes {
    if (typeof json === "string") return this.bytesOf(json, kin);
    // A worker's text with no shared pieces in it is one string: kept like a plain one.
    const only = json.parts.length === 1 ? json.parts[0] : null;
    return typeof only === "string" ? this.bytesOf(only, kin) : json;
  }

  bytesOf(text: string, kin = ""): TextBytes {
    const { minChars, maxChars, maxTexts } = this.limits;
    if (text.length < minChars || text.length > maxChars) return textBytes(text);
    const list = this.byKin.get(kin);
    const found = list?.find((k) => k.text.length === text.length && k.text === text);
    if (found) {
      this.order.delete(found);
      this.order.add(found);
      return found.bytes;
    }
    const kept: Kept = { text, bytes: textBytes(text), kin };
    if (list) list.unshift(kept);
    else this.byKin.set(kin, [kept]);
    this.order.add(kept);
    if (this.order.size > maxTexts) this.drop(this.order.values().next().value!);
    return kept.bytes;
  }

  private drop(kept: Kept) {
    this.order.delete(kept);
    const list = this.byKin.get(kept.kin)!;
    list.splice(list.indexOf(kept), 1);
    if (!list.length) this.byKin.delete(kept.kin);
  }

  get size() {
    return this.order.size;
  }
}
