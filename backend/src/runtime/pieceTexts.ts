// Result texts as a query worker posts them to the pool's thread. Members of a space get
// results made mostly of the same parts (a page's messages as everyone sees them), so a
// part's text travels once per worker and later results name it by a number: a result
// posted costs its own parts, not the page. Both ends keep the numbers in step: the
// worker numbers texts in the order it first sends them, and the pool's thread reads
// every result the worker posts, in order.
import { PIECE_MARK, piecedText, unpieced, type NumberText } from "./resultText.js";
import type { TextBytes } from "./textBytes.js";

/** Texts a worker numbers before starting over: a bound on both ends' tables. */
const MAX_BYTES = 8 * 1024 * 1024;

/** `texts`: the texts of the numbers first used by a result, in order; `reset`: the numbers given before are void. */
export type WireTexts = { texts?: string[]; reset?: true };

/** The worker's end. */
export class PieceNumbers {
  private numbers = new Map<string, number>();
  /**
   * The number of each owner's text (see NumberText): a text is found in \`numbers\` by
   * its contents, and a page's text is as long as the page, read whole for every member
   * where the key filed is another string of the same text (the page written again).
   */
  private owners = new WeakMap<object, number>();
  private texts: string[] = [];
  private bytes = 0;
  private fresh = true;
  private sent: string[] = [];

  constructor(private readonly maxBytes = MAX_BYTES) {}

  /**
   * Where one run writes its result: the pieced text is what the function library is
   * given back, and the whole text is written only where it is needed (its check).
   * Numbers are only ever given within a run, so a run starts over when the bound is passed.
   */
  run(): RunText {
    if (this.bytes > this.maxBytes) {
      this.numbers.clear();
      this.owners = new WeakMap();
      this.texts = [];
      this.bytes = 0;
      this.fresh = true;
    }
    const owners = this.owners;
    const number: NumberText = (text, owner) => {
      let n = owners.get(owner);
      if (n !== undefined) return n;
      n = this.numbers.get(text);
      if (n === undefined) {
        n = this.texts.length;
        this.numbers.set(text, n);
        this.texts.push(text);
        this.bytes += text.length;
        this.sent.push(text);
      }
      owners.set(owner, n);
      return n;
    };
    const texts = this.texts;
    const run: RunText = {
      pieced: null,
      write: (value) => (run.pieced = piecedText(value, number)),
      whole: () => (run.pieced === null ? null : unpieced(run.pieced, (n) => texts[n])),
    };
    return run;
  }

  /** What the pool's thread must learn with the next result posted (every result, posted in order). */
  news(): WireTexts | undefined {
    if (!this.sent.length && !this.fresh) return undefined;
    const news: WireTexts = this.sent.length ? { texts: this.sent } : {};
    if (this.fresh) news.reset = true;
    this.sent = [];
    this.fresh = false;
    return news;
  }
}

export type RunText = { pieced: string | null; write(value: unknown): string | null; whole(): string | null };

/** The pool's end, one per worker. */
export class PieceTexts {
  private texts: string[] = [];
  /** Each text's bytes, made the first time a result names it: every member's result holds them. */
  private bytes: (Buffer | undefined)[] = [];

  /** Takes in what a result gives; called for every result the worker posts, in order. */
  learn(news: WireTexts) {
    if (news.reset) {
      this.texts = [];
      this.bytes = [];
    }
    if (news.texts) for (const t of news.texts) this.texts.push(t);
  }

  /** A pieced text written out whole. */
  whole(pieced: string): string {
    return unpieced(pieced, (n) => this.text(n));
  }

  /**
   * A pieced text as its bytes, in parts: each piece is its bytes, made once for every
   * result that names it; the text between pieces stays as it is.
   */
  bytesOf(pieced: string): TextBytes {
    const parts: (string | Buffer)[] = pieced.split(PIECE_MARK);
    let size = 0;
    for (let i = 0; i < parts.length; i++) {
      const part = i % 2 === 1 ? this.pieceBytes(Number(parts[i])) : (parts[i] as string);
      parts[i] = part;
      size += typeof part === "string" ? Buffer.byteLength(part) : part.length;
    }
    return { parts, size };
  }

  private text(n: number): string {
    const text = this.texts[n];
    if (text === undefined) throw new Error(`a worker named a text by a number it never gave (${n})`);
    return text;
  }

  private pieceBytes(n: number): Buffer {
    return (this.bytes[n] ??= Buffer.from(this.text(n)));
  }
}
