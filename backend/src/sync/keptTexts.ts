// Results that are the same for every member (the company's people, everyone's alike)
// come in once per member: the first copy of a large one is kept and handed to the
// others, so each member's live query does not hold its own copy of the same text.
import { textBytes, type TextBytes } from "../runtime/textBytes.js";

export type KeptLimits = { minChars: number; maxChars: number; maxTexts: number };

const LIMITS: KeptLimits = { minChars: 4096, maxChars: 1 << 20, maxTexts: 64 };

export class KeptTexts {
  /** The latest texts, oldest first; a text found again moves to the end. */
  private kept = new Map<string, TextBytes>();

  constructor(private readonly limits: KeptLimits = LIMITS) {}

  /** A result's JSON as bytes: the kept copy where an equal one came in lately. */
  of(json: string | TextBytes): TextBytes {
    if (typeof json === "string") return this.bytesOf(json);
    // A worker's text with no shared pieces in it is one string: kept like a plain one.
    const only = json.parts.length === 1 ? json.parts[0] : null;
    return typeof only === "string" ? this.bytesOf(only) : json;
  }

  bytesOf(text: string): TextBytes {
    const { minChars, maxChars, maxTexts } = this.limits;
    if (text.length < minChars || text.length > maxChars) return textBytes(text);
    const found = this.kept.get(text);
    if (found) {
      this.kept.delete(text);
      this.kept.set(text, found);
      return found;
    }
    const bytes = textBytes(text);
    this.kept.set(text, bytes);
    if (this.kept.size > maxTexts) this.kept.delete(this.kept.keys().next().value!);
    return bytes;
  }

  get size() {
    return this.kept.size;
  }
}
