"use client";

import { useEffect, useState, type KeyboardEvent } from "react";
import { useRouter } from "next/navigation";
import { Avatar } from "@/frame/Avatar";
import { errorText } from "@/frame/errorText";
import { LiveMark3D } from "@/frame/mark3d/LiveMark3D";
import { SHAPES, type Shape } from "@/frame/shapes";
import { useCompany } from "./CompanyProvider";
import { useCompleteOnboarding, useMyProfile } from "@/data/profiles";
import { CompanySetup } from "./CompanySetup";
import { KeyStep, useSealingPhase } from "./keyStep";
import { NameField } from "./fields";
import { ShapePicker } from "./ShapePicker";

/** Completes a member's profile in the active company: name, department, shape, keys. */
export function WelcomePage() {
  const router = useRouter();
  const { companyId, companies, loading } = useCompany();
  const profile = useMyProfile(companyId);
  const phase = useSealingPhase();
  const complete = useCompleteOnboarding();
  const [step, setStep] = useState<0 | 1 | 2>(0);
  const [nameOverride, setName] = useState<string | null>(null);
  const [deptOverride, setDept] = useState<string | null>(null);
  const [shape, setShape] = useState<Shape>(SHAPES[0]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const name = nameOverride ?? profile?.name ?? "";
  const dept = deptOverride ?? profile?.dept ?? "";
  const color = profile?.avatarColor ?? 4;
  const named = name.trim() !== "";

  useEffect(() => {
    if (profile?.onboardedAt) router.replace("/");
  }, [profile?.onboardedAt, router]);

  async function finish() {
    if (!companyId) return;
    setBusy(true);
    setError(null);
    try {
      await complete({ companyId, name, dept, shape });
      // Leaving follows once the live profile carries onboardedAt.
    } catch (failure) {
      setError(errorText(failure, "Something went wrong — try again."));
      setBusy(false);
    }
  }

  const onEnter = (event: KeyboardEvent) => {
    if (event.key === "Enter" && named) setStep(1);
  };

  // Without any company there is nothing to onboard into yet: start or join one first.
  if (!loading && companies?.length === 0) return <CompanySetup />;

  return (
    <main className="onboard s5">
      <div className="aurora" />
      {step === 2 ? (
        <KeyStep mode={phase === "unlock" ? "unlock" : "setup"} step="Step 3 of 3" onDone={finish} />
      ) : (
        <div className="onboard-card">
          <div className="onboard-steps" aria-hidden="true">
            {[0, 1, 2].map((i) => (
              <i key={i} className={i <= step ? "on" : undefined} />
            ))}
          </div>
          {step === 0 ? (
            <>
              <div className="mb-4">
                <LiveMark3D size={72} />
              </div>
              <span className="tag">Step 1 of 3</span>
              <h1>Welcome to Kivo</h1>
              <p className="sub">Two quick things and you&apos;re in. First, how should people know you?</p>
              <div className="mb-6 flex items-center gap-4">
                <Avatar name={name.trim() || "?"} color={color} photo={profile?.photo ?? null} size="56px" fontSize="19px" />
                <span className="text-[13px] text-[var(--muted)]">This colour is yours — it follows your messages everywhere.</span>
              </div>
              <div className="grid gap-4 sm:grid-cols-2">
                <NameField label="Your name" autoFocus value={name} onChange={setName} onKeyDown={onEnter} />
                <NameField label="Department" optional placeholder="e.g. Academics" value={dept} onChange={setDept} onKeyDown={onEnter} />
              </div>
              <div className="mt-8 flex justify-end">
                <button type="button" className="btn btn-primary" disabled={!profile || !named} onClick={() => setStep(1)}>
                  Continue
                </button>
              </div>
            </>
          ) : (
            <>
              <span className="tag">Step 2 of 3</span>
              <h1>Pick how messages look</h1>
              <p className="sub">Kivo is the default. You can change this any time in Settings, and it only changes your view.</p>
              <ShapePicker value={shape} onChange={setShape} myColor={color} />
              {error && (
                <p role="alert" className="mt-4 text-[13px] text-[var(--warn)]">
                  {error}
                </p>
              )}
              <div className="mt-8 flex items-center justify-between">
                <button type="button" className="btn btn-ghost" disabled={busy} onClick={() => setStep(0)}>
                  Back
                </button>
                <button
                  type="button"
                  className="btn btn-primary"
                  disabled={busy}
                  onClick={() => (phase === "ready" ? finish() : setStep(2))}
                >
                  {busy ? "Setting up…" : phase === "ready" ? "Start chatting" : "Continue"}
                </button>
              </div>
            </>
          )}
        </div>
      )}
    </main>
  );
}
