"use client";

import { useEffect, useRef } from "react";
import { newlyDue, isTapTarget, unreadRings, unreadTotal, type Remembered, type UnreadRow } from "./alerts";
import { readingSpace } from "./readingSpace";
import { playNotify, playTap, preloadSound, setTapSounds, unlockAudio } from "./sound";

export type AlertEffectsProps = {
  signedIn: boolean;
  companyId: string | null;
  /** The profile's preferences; undefined while it loads. */
  notifySound: string | undefined;
  tapSound: boolean | undefined;
  /** The active company's spaces (`spaces.mine`); undefined while loading. */
  spaces: readonly UnreadRow[] | undefined;
  /** Note ids of due reminders; undefined while loading or where there are none to watch. */
  dueIds?: readonly string[];
};

/** The application's sounds: taps on presses, and the bell when unread rises or a reminder falls due. */
export function AlertEffects({ signedIn, companyId, notifySound, tapSound, spaces, dueIds }: AlertEffectsProps) {
  const sound = notifySound ?? "kivo1";
  const taps = signedIn && (tapSound ?? true);
  const tapsRef = useRef(taps);

  useEffect(() => {
    tapsRef.current = taps;
    setTapSounds(taps);
  });

  useEffect(() => preloadSound(sound), [sound]);

  useEffect(() => {
    const press = (e: PointerEvent) => {
      unlockAudio();
      if (tapsRef.current && isTapTarget(e.target)) playTap();
    };
    window.addEventListener("pointerdown", press, { capture: true, passive: true });
    return () => window.removeEventListener("pointerdown", press, { capture: true });
  }, []);

  const remembered = useRef<Remembered>(null);
  const total = unreadTotal(spaces, readingSpace());
  useEffect(() => {
    const { ring, next } = unreadRings(remembered.current, companyId, total);
    remembered.current = next;
    if (ring) void playNotify(sound);
  }, [total, companyId, sound]);

  const due = useRef<Set<string> | null>(null);
  useEffect(() => {
    if (dueIds === undefined) return;
    const ring = newlyDue(due.current, dueIds);
    due.current = new Set(dueIds);
    if (ring) void playNotify(sound);
  }, [dueIds, sound]);

  return null;
}
