"use client";

import { useEffect, useRef } from "react";
import { DEFAULT_PREFERENCES } from "@/convex/shared/preferences";
import { isTapTarget, unreadRings, unreadTotal, type Remembered, type UnreadRow } from "./alerts";
import { useReadingSpace } from "./readingSpace";
import { playNotify, playTap, preloadSound, setTapSounds, unlockAudio } from "./sound";

export type AlertEffectsProps = {
  signedIn: boolean;
  companyId: string | null;
  /** The profile's preferences; undefined while it loads. */
  notifySound: string | undefined;
  tapSound: boolean | undefined;
  /** The active company's spaces (`spaces.mine`); undefined while loading. */
  spaces: readonly UnreadRow[] | undefined;
};

/** The application's sounds: taps on presses, and the bell when unread rises (due reminders ring theirs). */
export function AlertEffects({ signedIn, companyId, notifySound, tapSound, spaces }: AlertEffectsProps) {
  const sound = notifySound ?? DEFAULT_PREFERENCES.notifySound;
  const taps = signedIn && (tapSound ?? DEFAULT_PREFERENCES.tapSound);
  const tapsRef = useRef(taps);
  const signedInRef = useRef(signedIn);

  useEffect(() => {
    tapsRef.current = taps;
    signedInRef.current = signedIn;
    setTapSounds(taps);
  });

  // Signed out nothing sounds: the audio engine and the decoded bell would only hold memory
  // behind the sign-in page. Once signed in the bell is made ready, so the first one is on time.
  useEffect(() => {
    if (signedIn) preloadSound(sound);
  }, [signedIn, sound]);

  useEffect(() => {
    const press = (e: PointerEvent) => {
      if (!signedInRef.current) return;
      unlockAudio();
      if (tapsRef.current && isTapTarget(e.target)) playTap();
    };
    window.addEventListener("pointerdown", press, { capture: true, passive: true });
    return () => window.removeEventListener("pointerdown", press, { capture: true });
  }, []);

  const reading = useReadingSpace();
  const remembered = useRef<Remembered>(null);
  const total = unreadTotal(spaces, reading?.get() ?? null);
  useEffect(() => {
    const { ring, next } = unreadRings(remembered.current, companyId, total);
    remembered.current = next;
    if (ring) void playNotify(sound);
  }, [total, companyId, sound]);

  return null;
}
