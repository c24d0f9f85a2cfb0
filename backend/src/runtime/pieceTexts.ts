// Result texts as a query worker posts them to the pool's thread. Members of a space get
// results made mostly of the same parts (a page's messages as everyone sees them), so a
// part's text travels once per worker and later results name it by a number: a result
// posted costs its own parts, not the page. Both ends keep the numbers in step: the
// worker numbers texts in the order it first sends them, and the pool's thread reads
// every result the worker posts, in order.
import { piecedText, unpieced } from "./resultText.js";

/** Texts a worker numbers before starting over: a bound on both ends' tables. */
const MAX_BYTES = 8 * 1024 * 1024;

/** `texts`: the texts of the numbers first used by a result, in order; `reset`: the numbers given before are void. */
export type WireTexts = { texts?: string[]; reset?: true };

/** The worker's end. */
export class PieceNumbers {
  private numbers = new Map<string, number>();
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
      this.texts = [];
      this.bytes = 0;
      this.fresh = true;
    }
    const number = (text: string) => {
      let n = this.numbers.get(text);
      if (n === undefined) {
        n = this.texts.length;
        this.numbers.set(text, n);
        this.texts.push(text);
        this.bytes += text.length;
        this.sent.push(text);
      }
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

  /** Takes in what a result gives; called for every result the worker posts, in order. */
  learn(news: WireTexts) {
    if (news.reset) this.texts = [];
    if (news.texts) for (const t of news.texts) this.texts.push(t);
  }

  /** A pieced text written out whole. */
  whole(pieced: string): string {
    return unpieced(pieced, (n) => {
      const text = this.texts[n];
      if (text === undefined) throw new Error(`a worker named a text by a number it never gave (${n})`);
      return text;
    });
  }
}
