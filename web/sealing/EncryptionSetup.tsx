"use client";

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useRouter } from "next/navigation";
import { useAuthActions } from "@convex-dev/auth/react";
import { firstName } from "@/frame/words";
import { useE2EE } from "./E2EEProvider";
import { setupErrorText } from "./setupErrorText";
import { MATCH_TEXT, creationError, passphraseHint, passphraseMatch, passphraseStrength } from "./passphrase";
import { MIN_PASSPHRASE } from "./primitives";
import "./sealing.css";

export type EncryptionSetupProps = {
  mode: "setup" | "unlock";
  /** A step tag such as "Step 3 of 3": the card then stands alone, without sign-out. */
  step?: string;
  /** Called once the passphrase has set up or unlocked the account key. */
  onDone?: () => void;
  /** Whose account this is, for the sign-out button; absent while unknown. */
  personName?: string;
};

type Mode = "setup" | "unlock" | "reset";

function LockIcon() {
  return (
    <svg
      width="22"
      height="22"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <rect x="4" y="11" width="16" height="10" rx="2.5" />
      <path d="M8 11V8a4 4 0 0 1 8 0v3" />
    </svg>
  );
}

const BUTTON: Record<Mode, string> = { unlock: "Unlock", setup: "Turn on encryption", reset: "Reset and continue" };

/** Turns encryption on, unlocks the account key on this device, or replaces it with a new passphrase. */
export function EncryptionSetup({ mode: initialMode, step, onDone, personName }: EncryptionSetupProps) {
  const { setup, unlock, lock } = useE2EE();
  const { signOut } = useAuthActions();
  const router = useRouter();

  // Follows only its own links; a later change of the prop is not followed.
  const [mode, setMode] = useState<Mode>(initialMode);
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [acknowledged, setAcknowledged] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    field.current?.focus();
  }, [mode]);

  const creating = mode !== "unlock";
  const longEnough = passphrase.length >= MIN_PASSPHRASE;
  const strength = passphraseStrength(passphrase);
  const match = passphraseMatch(passphrase, confirmation);
  const readyToSubmit = creating ? longEnough && match === "ok" && acknowledged : passphrase !== "";

  function switchTo(next: Mode) {
    setMode(next);
    setPassphrase("");
    setConfirmation("");
    setAcknowledged(false);
    setError(null);
  }

  async function submit() {
    setError(null);
    if (creating) {
      const problem = creationError(passphrase, confirmation, acknowledged);
      if (problem) return setError(problem);
    } else if (passphrase === "") {
      return setError("Enter your passphrase.");
    }
    setBusy(true);
    try {
      if (mode === "unlock") await unlock(passphrase);
      else await setup(passphrase, { replace: mode === "reset" });
    } catch (err) {
      setError(setupErrorText(err));
      setBusy(false);
      return;
    }
    // Busy stays set: the page (or onboarding's next step) is about to replace this screen.
    setPassphrase("");
    setConfirmation("");
    onDone?.();
  }

  async function signOutHere() {
    await lock();
    await signOut();
    router.replace("/signin");
    router.refresh();
  }

  const onEnter = (run: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      run();
    }
  };

  const first = personName !== undefined ? firstName(personName) : null;

  const card = (
    <div className="onboard-card enc-card">
      <span className="space-tile enc-badge">
        <LockIcon />
      </span>
      {step && <span className="tag">{step}</span>}
      {mode === "unlock" ? (
        <>
          <h1>Unlock your messages</h1>
          <p className="sub">
            This browser doesn&apos;t have your key yet. Enter the encryption passphrase you chose when you turned on
            encryption.
          </p>
          <label className="block">
            <span className="field-label">Encryption passphrase</span>
            <input
              ref={field}
              className="field"
              type="password"
              autoComplete="current-password"
              value={passphrase}
              onChange={(e) => setPassphrase(e.target.value)}
              onKeyDown={onEnter(() => void submit())}
            />
          </label>
        </>
      ) : (
        <>
          <h1>{mode === "setup" ? "Protect your messages" : "Start over with a new passphrase"}</h1>
          {mode === "reset" ? (
            <div className="enc-warning">
              <b>Messages sent before now will stay locked</b> on every device of yours, because only your old
              passphrase could open them. New messages work straight away, and teammates&apos; devices share
              conversation keys with your new key automatically when they&apos;re online.
            </div>
          ) : (
            <ul className="enc-points">
              <li>
                <span className="enc-dot">
                  <LockIcon />
                </span>
                <span>
                  Messages are locked on your device before they&apos;re sent. Only the people in a conversation can
                  read them — not the people who run Kivo, and not anyone with access to the database.
                </span>
              </li>
              <li>
                <span className="enc-dot">⇆</span>
                <span>Your passphrase unlocks your messages on a new device or browser.</span>
              </li>
              <li>
                <span className="enc-dot">!</span>
                <span>
                  <b>No one can reset it.</b> If you forget it, messages from before can&apos;t be recovered — write it
                  down somewhere safe.
                </span>
              </li>
            </ul>
          )}
          <div className="grid gap-3.5">
            <label className="block">
              <span className="field-label">{mode === "setup" ? "Encryption passphrase" : "New encryption passphrase"}</span>
              <input
                ref={field}
                className={longEnough ? "field ok" : "field"}
                type="password"
                autoComplete="new-password"
                value={passphrase}
                onChange={(e) => setPassphrase(e.target.value)}
                onKeyDown={(e) => e.key === "Enter" && e.preventDefault()}
              />
              <span className="enc-meter" aria-hidden="true">
                {[1, 2, 3, 4].map((n) => (
                  <i key={n} className={strength.score >= n ? `on s${strength.score}` : undefined} />
                ))}
              </span>
              <span className={longEnough ? "enc-hint ok" : "enc-hint"} aria-live="polite">
                {passphraseHint(passphrase)}
              </span>
            </label>
            <label className="block">
              <span className="field-label">Type it again</span>
              <input
                className={match === "ok" ? "field ok" : match === "bad" ? "field bad" : "field"}
                type="password"
                autoComplete="new-password"
                aria-invalid={match === "bad"}
                aria-describedby="enc-match"
                value={confirmation}
                onChange={(e) => setConfirmation(e.target.value)}
                onKeyDown={onEnter(() => readyToSubmit && void submit())}
              />
              <span id="enc-match" className={`enc-match ${match}`} aria-live="polite">
                {MATCH_TEXT[match]}
              </span>
            </label>
            <label className="enc-ack">
              <input type="checkbox" checked={acknowledged} onChange={(e) => setAcknowledged(e.target.checked)} />
              <span>
                {mode === "setup"
                  ? "I understand no one can reset this passphrase for me."
                  : "I understand my earlier messages can't be recovered."}
              </span>
            </label>
          </div>
        </>
      )}
      {error && (
        <p className="mt-3 text-[13px]" style={{ color: "var(--warn)" }} role="alert">
          {error}
        </p>
      )}
      <div className="mt-6 flex flex-wrap items-center gap-3">
        {mode === "unlock" && (
          <button type="button" className="enc-link" disabled={busy} onClick={() => switchTo("reset")}>
            Forgot your passphrase?
          </button>
        )}
        {mode === "reset" && (
          <button type="button" className="enc-link" disabled={busy} onClick={() => switchTo("unlock")}>
            Back to unlock
          </button>
        )}
        <span className="flex-1" />
        {!step && (
          <button type="button" className="btn btn-ghost" disabled={busy} onClick={() => void signOutHere()}>
            {first !== null ? `Not ${first}? Sign out` : "Sign out"}
          </button>
        )}
        <button
          type="button"
          className={mode === "reset" ? "btn btn-danger" : "btn btn-primary"}
          disabled={busy || !readyToSubmit}
          onClick={() => void submit()}
        >
          {busy ? (mode === "unlock" ? "Unlocking…" : "Creating your keys…") : BUTTON[mode]}
        </button>
      </div>
    </div>
  );

  if (step) return card;
  return (
    <main className="onboard s5">
      <div className="aurora" />
      {card}
    </main>
  );
}
