"use client";

import { useEffect, useState } from "react";
import { Mark3DImage } from "../mark3d/Mark3DImage";

/** One loop of the loading scene, and the time each caption stays. */
export const LOADER_LOOP_MS = 2400;

export const LOADER_CAPTIONS = ["Unlocking your conversations", "Catching up on what you missed", "Almost there"] as const;

export type KivoLoaderProps = { label?: string };

function Dots() {
  return (
    <>
      <i />
      <i />
      <i />
    </>
  );
}

/** The loading screen: a mark falls into a pool while typing bubbles rise; captions advance. */
export function KivoLoader({ label }: KivoLoaderProps) {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    if (label !== undefined) return;
    const id = setInterval(() => setIndex((i) => Math.min(i + 1, LOADER_CAPTIONS.length - 1)), LOADER_LOOP_MS);
    return () => clearInterval(id);
  }, [label]);
  const caption = label ?? LOADER_CAPTIONS[index];

  return (
    <div className="loader" role="status" aria-live="polite">
      <div className="loader-stage" aria-hidden="true">
        <span className="loader-pool" />
        <span className="loader-ring" />
        <span className="loader-ring r2" />
        <span className="loader-ring r3" />
        <span className="loader-splash s1" />
        <span className="loader-splash s2" />
        <span className="loader-splash s3" />
        <span className="loader-splash s4" />
        <span className="loader-kivo">
          <Mark3DImage size={56} />
        </span>
        <span className="loader-bubble b1">
          <Dots />
        </span>
        <span className="loader-bubble mine b2">
          <Dots />
        </span>
        <span className="loader-bubble b3">
          <Dots />
        </span>
      </div>
      <p className="loader-text" key={caption}>
        {caption}
      </p>
    </div>
  );
}

/** The full-height frame the app pages show the loader in while they start. */
export function LoaderPage({ label }: KivoLoaderProps) {
  return (
    <main className="grid min-h-dvh place-items-center" aria-busy="true">
      <KivoLoader label={label} />
    </main>
  );
}
