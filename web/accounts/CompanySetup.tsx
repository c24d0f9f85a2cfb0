"use client";

import { useState, type KeyboardEvent } from "react";
import { useRouter } from "next/navigation";
import { useAuthActions } from "@convex-dev/auth/react";
import { BrandMark } from "@/frame/brand/BrandMark";
import { errorText } from "@/frame/errorText";
import { useJoinCompany, useStartCompany } from "./joining";
import { CodeField, NameField } from "./fields";
import "./setup.css";

const onEnter = (run: () => void) => (event: KeyboardEvent) => {
  if (event.key === "Enter") run();
};

/** The screen of a signed-in user without a company: start one or take up an invitation. */
export function CompanySetup() {
  const router = useRouter();
  const { signOut } = useAuthActions();
  const createCompany = useStartCompany();
  const acceptInvite = useJoinCompany();
  const [name, setName] = useState("");
  const [dept, setDept] = useState("");
  const [code, setCode] = useState("");
  const [action, setAction] = useState<"create" | "join" | null>(null);
  const [error, setError] = useState<string | null>(null);

  async function create() {
    if (action || !name.trim()) return;
    setAction("create");
    setError(null);
    try {
      await createCompany(name, dept);
    } catch (failure) {
      setError(errorText(failure, "Couldn't create that company."));
      setAction(null);
    }
  }

  async function join() {
    if (action || !code.trim()) return;
    setAction("join");
    setError(null);
    try {
      await acceptInvite(code.trim());
    } catch (failure) {
      setError(errorText(failure, "Couldn't use that invitation."));
      setAction(null);
    }
  }

  return (
    <main className="nc-back">
      <div className="nc-sheet">
        <BrandMark size={52} title="Kivo" />
        <h1 className="nc-title">Set up your company</h1>
        <p className="nc-sub">
          Kivo is organised by company — your team, its Duets, Loops and Commons. Start one, or take up an invitation you were sent.
        </p>
        <section className="nc-card">
          <h2>Start a company</h2>
          <NameField label="Company name" autoFocus placeholder="e.g. Korvel" value={name} onChange={setName} onKeyDown={onEnter(create)} />
          <NameField label="Your department" optional placeholder="e.g. Operations" value={dept} onChange={setDept} onKeyDown={onEnter(create)} />
          <button type="button" className="btn btn-primary w-full" disabled={!name.trim() || action !== null} onClick={create}>
            {action === "create" ? "Creating…" : "Create company"}
          </button>
          <p className="nc-note">You&apos;ll be its admin, and can invite the rest of your team next.</p>
        </section>
        <div className="nc-or">
          <span>or</span>
        </div>
        <section className="nc-card">
          <h2>Join with an invitation</h2>
          <CodeField value={code} onChange={setCode} onKeyDown={onEnter(join)} />
          <button type="button" className="btn w-full" disabled={!code.trim() || action !== null} onClick={join}>
            {action === "join" ? "Joining…" : "Join company"}
          </button>
          <p className="nc-note">If you were sent a link, opening it does this for you.</p>
        </section>
        {error && <p className="nc-error">{error}</p>}
        <button
          type="button"
          className="nc-out"
          onClick={async () => {
            await signOut();
            router.replace("/signin");
          }}
        >
          Sign out
        </button>
      </div>
    </main>
  );
}
