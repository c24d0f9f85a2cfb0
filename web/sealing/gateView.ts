import type { Phase } from "./keyLifecycle";

export type GateView = "company-setup" | "loader" | "page" | "setup" | "unlock";

/** What the gate shows, first rule that holds. `profile` undefined: not loaded, or no company. */
export function gateView(input: {
  waited: boolean;
  phase: Phase;
  companiesLoading: boolean;
  companies: readonly unknown[] | undefined;
  profile: { onboardedAt?: number } | null | undefined;
}): GateView {
  const { waited, phase, companiesLoading, companies, profile } = input;
  const phaseKnown = phase !== "signed-out" && phase !== "loading";
  if (waited && phaseKnown && !companiesLoading && companies !== undefined && companies.length === 0) {
    return "company-setup";
  }
  if (!waited || !phaseKnown || companiesLoading || !profile || !profile.onboardedAt) return "loader";
  if (phase === "ready") return "page";
  return phase;
}
