"use client";

// Seam to the sealing subsystem: the sealing phase, and onboarding's last step
// (its encryption set-up screen). Until the key lifecycle provider is mounted the
// phase reads "ready", so onboarding completes without a key step.

export type SealingPhase = "signed-out" | "loading" | "setup" | "unlock" | "ready";

export function useSealingPhase(): SealingPhase {
  return "ready";
}

export type KeyStepProps = { mode: "setup" | "unlock"; step: string; onDone: () => void };

/** Onboarding's key step: the encryption set-up screen shown inside onboarding's frame. */
export function KeyStep(_props: KeyStepProps) {
  return null;
}
