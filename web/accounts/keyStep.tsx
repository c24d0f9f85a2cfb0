"use client";

// Onboarding's bridge to the sealing subsystem: the sealing phase, and the key
// step (the encryption set-up screen shown inside onboarding's frame).
import { useE2EE, type Phase } from "@/sealing/E2EEProvider";
import { EncryptionSetup } from "@/sealing/EncryptionSetup";

export type SealingPhase = Phase;

export function useSealingPhase(): SealingPhase {
  return useE2EE().phase;
}

export type KeyStepProps = { mode: "setup" | "unlock"; step: string; onDone: () => void };

/** Onboarding's key step: the encryption set-up screen, its card alone without sign-out. */
export function KeyStep({ mode, step, onDone }: KeyStepProps) {
  return <EncryptionSetup mode={mode} step={step} onDone={onDone} />;
}
