// Bounds on password sign-in and sign-up attempts, so that guessing passwords or
// making accounts in bulk costs a client its own time: per account address (guesses
// at one password) and per source address (many accounts, or hashing for all).
import { cut } from "./input/echo.js";
import { fieldOf } from "./runtime/fields.js";

/** The auth library's entry point: every password sign-in and sign-up is a call to it. */
const SIGN_IN = /^auth(\.js)?:signIn$/;

/** Attempts per account address: a burst, then one every few seconds. */
const PER_ACCOUNT = { burst: 10, perSecond: 1 / 6 };
/** Attempts per source: enough for a team signing up from one machine, or a test run. */
const PER_SOURCE = { burst: 300, perSecond: 1 };
/** Attempts of one source being handled at once. */
const CONCURRENT_PER_SOURCE = 4;
/** Buckets kept before the fullest (oldest) are let go. */
const MAX_TRACKED = 10_000;

type Bucket = { tokens: number; at: number };

class Buckets {
  private buckets = new Map<string, Bucket>();

  constructor(private readonly rate: { burst: number; perSecond: number }) {}

  /** Takes one attempt for `key`; null when allowed, else the seconds until the next one is. */
  take(key: string, now: number): number | null {
    const b = this.buckets.get(key) ?? { tokens: this.rate.burst, at: now };
    b.tokens = Math.min(this.rate.burst, b.tokens + ((now - b.at) / 1000) * this.rate.perSecond);
    b.at = now;
    this.buckets.delete(key);
    this.buckets.set(key, b);
    if (this.buckets.size > MAX_TRACKED) this.buckets.delete(this.buckets.keys().next().value!);
    if (b.tokens < 1) return Math.ceil((1 - b.tokens) / this.rate.perSecond);
    b.tokens -= 1;
    return null;
  }
}

export type Admission = { ok: true; done: () => void } | { ok: false; message: string };

export class SignInAttempts {
  private perAccount = new Buckets(PER_ACCOUNT);
  private perSource = new Buckets(PER_SOURCE);
  private running = new Map<string, number>();

  /** Whether a call may run now; a sign-in attempt holds its turn until `done`. */
  admit(udfPath: string, args: unknown, source: string | undefined): Admission {
    if (!SIGN_IN.test(udfPath) || source === undefined) return { ok: true, done: () => {} };
    const running = this.running.get(source) ?? 0;
    if (running >= CONCURRENT_PER_SOURCE) {
      return { ok: false, message: "Too many sign-in attempts at once from this address: wait for one to finish." };
    }
    const now = Date.now();
    const email = fieldOf(fieldOf(args, "params"), "email");
    if (typeof email === "string") {
      const wait = this.perAccount.take(email.trim().toLowerCase(), now);
      if (wait !== null) return { ok: false, message: `Too many sign-in attempts for ${cut(email, 80)}: try again in ${wait} s.` };
    }
    const wait = this.perSource.take(source, now);
    if (wait !== null) return { ok: false, message: `Too many sign-in attempts from this address: try again in ${wait} s.` };
    this.running.set(source, running + 1);
    let ended = false;
    return {
      ok: true,
      done: () => {
        if (ended) return;
        ended = true;
        const left = (this.running.get(source) ?? 1) - 1;
        if (left) this.running.set(source, left);
        else this.running.delete(source);
      },
    };
  }
}
