"use client";

import { useCallback } from "react";
import type { Id } from "@/convex/_generated/dataModel";
import { errorText } from "@/frame/errorText";
import { useUpdateSettings } from "@/data/profiles";

export type PreferencePatch = {
  textSize?: number;
  shape?: string;
  reactionFx?: string;
  notifySound?: string;
  tapSound?: boolean;
};

/**
 * Saves one preference without waiting (its local copy shows at once) and
 * reports a failure through `onStatus`. Without a company nothing is saved.
 */
export function useSavePreference(companyId: Id<"companies"> | null, onStatus: (text: string) => void) {
  const update = useUpdateSettings();
  return useCallback(
    (patch: PreferencePatch, fallback: string) => {
      if (!companyId) return;
      update({ companyId, ...patch }).catch((failure: unknown) => onStatus(errorText(failure, fallback)));
    },
    [companyId, onStatus, update],
  );
}
