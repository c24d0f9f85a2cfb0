"use client";

import { useEffect, useState } from "react";
import { useRouter, useSearchParams } from "next/navigation";
import { useAuthActions } from "@convex-dev/auth/react";
import { useConvexAuth } from "convex/react";
import { IS_APP } from "@/frame/flags";
import { LiveMark3D } from "@/frame/mark3d/LiveMark3D";
import { MIN_PASSWORD } from "@/convex/shared/limits";
import { useAuthProviders } from "@/data/auth";
import { isNetworkFailure, safeNext, signInErrorText, type Flow } from "./signIn";
import "./setup.css";

const RETRY_MS = 900;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const input =
  "h-11 w-full rounded-[12px] border border-[var(--line-2)] bg-[var(--surface)] px-3.5 text-[14.5px] outline-none";

/** Password sign-in and sign-up; sends the user on to `next` once signed in. */
export function SignInPage() {
  const { signIn } = useAuthActions();
  const { isAuthenticated } = useConvexAuth();
  const router = useRouter();
  const next = useSearchParams().get("next");
  const target = safeNext(next);
  const [flow, setFlow] = useState<Flow>("signIn");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The page subscribes while shown; the app build offers password sign-in only.
  useAuthProviders();

  useEffect(() => {
    if (isAuthenticated && (IS_APP || next)) router.replace(target);
  }, [isAuthenticated, next, target, router]);

  async function submit(form: FormData) {
    form.set("flow", flow);
    setBusy(true);
    setError(null);
    try {
      try {
        await signIn("password", form);
      } catch (first) {
        if (flow !== "signIn" || !isNetworkFailure(first)) throw first;
        await wait(RETRY_MS);
        await signIn("password", form);
      }
    } catch (failure) {
      if (failure instanceof Error) console.warn(failure);
      setError(signInErrorText(failure, flow));
    } finally {
      setBusy(false);
    }
  }

  const signingUp = flow === "signUp";
  return (
    <main className="flex min-h-dvh items-center justify-center p-6">
      <div className="w-full max-w-[380px]">
        <div className="mb-8 flex items-center gap-3">
          <LiveMark3D size={60} />
          <span className="brand-word brand-word-lg">kivo</span>
        </div>
        <h1 className="mb-1.5 text-[26px] font-semibold tracking-[-0.03em]">{signingUp ? "Create your account" : "Sign in"}</h1>
        <p className="mb-7 text-[14.5px] text-[var(--muted)]">Duets, Loops and the Commons — conversation for your team.</p>
        <form action={submit} className="flex flex-col gap-2.5">
          {signingUp && <input className={input} name="name" type="text" placeholder="Your name" autoComplete="name" required />}
          <input className={input} name="email" type="email" placeholder="you@korvel.com" autoComplete="email" required />
          <input
            className={input}
            name="password"
            type="password"
            placeholder="Password"
            autoComplete={signingUp ? "new-password" : "current-password"}
            minLength={MIN_PASSWORD}
            required
          />
          <button
            type="submit"
            disabled={busy}
            className="mt-1 h-11 rounded-[12px] bg-[var(--solid-bg)] text-[14.5px] font-medium text-[var(--solid-ink)] disabled:opacity-60"
          >
            {busy ? "One moment…" : signingUp ? "Create account" : "Sign in"}
          </button>
        </form>
        {error && (
          <p role="alert" className="mt-3 text-[13px] text-[var(--warn)]">
            {error}
          </p>
        )}
        <button
          type="button"
          className="mt-5 text-[13.5px] text-[var(--muted)]"
          onClick={() => {
            setFlow(signingUp ? "signIn" : "signUp");
            setError(null);
          }}
        >
          {signingUp ? "Already have an account? Sign in" : "No account? Create one"}
        </button>
      </div>
    </main>
  );
}
