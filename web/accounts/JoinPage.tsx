"use client";

import { useEffect, useState, type ReactNode } from "react";
import { useRouter, useSearchParams } from "next/navigation";
import { useConvexAuth } from "convex/react";
import { BrandMark } from "@/frame/brand/BrandMark";
import { LoaderPage } from "@/frame/brand/KivoLoader";
import { errorText } from "@/frame/errorText";
import { useCompany } from "./CompanyProvider";
import { CODE_LENGTH, normalCode } from "@/convex/shared/inviteCodes";
import { useInvitePreview } from "@/data/invites";
import { useJoinCompany } from "./joining";
import { CodeField } from "./fields";
import "./setup.css";
import "./companyMenu.css";

/** A typed code is looked up once it is complete or typing pauses. */
const TYPING_PAUSE_MS = 1200;

const PROBLEM_TEXT: Record<string, string> = {
  unknown: "That invitation link isn't valid. Ask whoever sent it for a new one.",
  expired: "That invitation has expired. Ask for a new one.",
  revoked: "That invitation was withdrawn.",
  used: "That invitation has already been used.",
};

export function problemText(reason: string | undefined): string {
  return reason !== undefined && Object.hasOwn(PROBLEM_TEXT, reason) ? PROBLEM_TEXT[reason] : PROBLEM_TEXT.unknown;
}

/** The code of the address: `invite`, else `code` (the return from sign-in of older links). */
export function codeFromQuery(params: { get(name: string): string | null }): string {
  return normalCode(params.get("invite") ?? params.get("code"));
}

/** Where a signed-out visitor signs in, coming straight back to this invitation. */
export function signInToJoinHref(code: string): string {
  // `invite`, not `code`: the auth client takes a `code` parameter on a fresh page
  // load as a sign-in code, so a reload would lose the invitation.
  return "/signin?next=" + encodeURIComponent("/join?invite=" + code);
}

function JoinFrame({ children }: { children: ReactNode }) {
  return (
    <main className="nc-back">
      <div className="nc-sheet nc-sheet-tight">
        <BrandMark size={48} title="Kivo" />
        {children}
      </div>
    </main>
  );
}

export type InviteCodeEntryProps = { value: string; onChange: (value: string) => void };

export function InviteCodeEntry({ value, onChange }: InviteCodeEntryProps) {
  return (
    <JoinFrame>
      <h1 className="nc-title">Enter your invitation code</h1>
      <p className="nc-sub">The link you followed didn&apos;t carry its code. It&apos;s the short code on your invitation — type or paste it here.</p>
      <CodeField value={value} onChange={onChange} autoFocus />
    </JoinFrame>
  );
}

export function InviteProblem({ text }: { text: string }) {
  const router = useRouter();
  return (
    <JoinFrame>
      <h1 className="nc-title">This invitation didn&apos;t work</h1>
      <p className="nc-sub">{text}</p>
      <button type="button" className="btn w-full" onClick={() => router.replace("/")}>
        Go to Kivo
      </button>
    </JoinFrame>
  );
}

/** The typed code once it is worth looking up: complete, or after a pause in typing. */
function useSettledCode(typed: string): string {
  const code = normalCode(typed);
  const [settled, setSettled] = useState("");
  useEffect(() => {
    if (code === "" || code.length >= CODE_LENGTH) return;
    const timer = setTimeout(() => setSettled(code), TYPING_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [code]);
  if (code.length >= CODE_LENGTH) return code;
  return settled !== "" && settled === code ? settled : "";
}

/** Opens an invitation link: preview, sign in and back, accept. */
export function JoinPage() {
  const router = useRouter();
  const { isLoading, isAuthenticated } = useConvexAuth();
  const { switchTo } = useCompany();
  const acceptInvite = useJoinCompany();
  const [typed, setTyped] = useState("");
  const [looked, setLooked] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fromAddress = codeFromQuery(useSearchParams());
  const settled = useSettledCode(typed);
  // Once a typed code has been looked up the page stays with it.
  if (settled && !looked) setLooked(settled);
  const code = fromAddress || looked || settled;
  const preview = useInvitePreview(code);

  const joinedId = preview?.ok && preview.alreadyIn ? preview.company._id : null;
  useEffect(() => {
    if (!joinedId) return;
    switchTo(joinedId);
    router.replace("/");
  }, [joinedId, switchTo, router]);

  if (!code) return <InviteCodeEntry value={typed} onChange={setTyped} />;
  if (isLoading || preview === undefined) return <LoaderPage />;
  if (!preview.ok) return <InviteProblem text={problemText(preview.reason)} />;

  async function join() {
    setBusy(true);
    setError(null);
    try {
      await acceptInvite(code);
      router.replace("/");
    } catch (failure) {
      setError(errorText(failure, "Couldn't use that invitation."));
      setBusy(false);
    }
  }

  const { company } = preview;
  return (
    <JoinFrame>
      <p className="join-kicker">You&apos;ve been invited to</p>
      <div className="join-company">
        <span className="co-mark co-mark-lg" aria-hidden="true">
          {company.mark}
        </span>
        <b>{company.name}</b>
      </div>
      <p className="nc-sub">
        {preview.role === "admin"
          ? "You'll join as an admin, able to invite others and manage the team."
          : "Duets, Loops and the Commons — everything this team talks about, sealed end to end."}
      </p>
      {isAuthenticated ? (
        <button type="button" className="btn btn-primary w-full" disabled={busy} onClick={join}>
          {busy ? "Joining…" : `Join ${company.name}`}
        </button>
      ) : (
        <>
          <button type="button" className="btn btn-primary w-full" onClick={() => router.push(signInToJoinHref(code))}>
            Sign in to join
          </button>
          <p className="nc-note">
            {preview.forEmail
              ? `This invitation is for ${preview.forEmail} — sign in with that address.`
              : "You'll come straight back here afterwards."}
          </p>
        </>
      )}
      {error && <p className="nc-error">{error}</p>}
    </JoinFrame>
  );
}
