"use client";

import { useEffect, useState } from "react";
import { prefersReducedMotion } from "../landing/motionPref";
import { CHURN_MS, SAMPLE_CIPHER, churn } from "./cipher";
import d from "./demos.module.css";
import { LockIcon } from "./icons";
import { PIPE_PATH } from "./people";

const TEXT = "Term 2 timetable is final — sharing it Monday.";

/** The sample ciphertext, churning as if sealed afresh. */
export function CipherText() {
  const [text, setText] = useState(SAMPLE_CIPHER);
  useEffect(() => {
    if (prefersReducedMotion()) return;
    const timer = setInterval(() => setText((t) => churn(t, Math.random)), CHURN_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <span className={d.vaultText} aria-label="Encrypted text">
      {text}
    </span>
  );
}

function Device({ label, mine }: { label: string; mine?: boolean }) {
  return (
    <div className={d.device}>
      <div className={d.deviceLabel}>{label}</div>
      <div className={mine ? `${d.plain} ${d.plainMine}` : d.plain}>{TEXT}</div>
    </div>
  );
}

/** A message sealed on one device, stored sealed, opened on another. */
export function SealPipeline() {
  return (
    <div className={d.pipeline}>
      <Device label="Your phone" mine />
      <div className={d.pipe}>
        <svg viewBox="0 0 320 70" className={d.pipeSvg} aria-hidden="true">
          <defs>
            <linearGradient id="pipe-flow" x1="0" x2="1" y1="0" y2="0">
              <stop offset="0" stopColor="#8B5CF6" />
              <stop offset="0.5" stopColor="#22D3EE" />
              <stop offset="1" stopColor="#0D9488" />
            </linearGradient>
          </defs>
          <path d={PIPE_PATH} className={d.pipePath} stroke="url(#pipe-flow)" strokeWidth="2" strokeLinecap="round" fill="none" />
          {[0, 0.8, 1.6].map((begin) => (
            <circle key={begin} r="4.5" fill="#67E8F9" opacity="0">
              <animateMotion dur="2.4s" begin={`${begin}s`} repeatCount="indefinite" path={PIPE_PATH} />
              <animate attributeName="opacity" dur="2.4s" begin={`${begin}s`} repeatCount="indefinite" values="0;1;1;0" />
            </circle>
          ))}
        </svg>
        <div className={d.vault}>
          <LockIcon />
          <CipherText />
        </div>
        <div className={d.deviceLabel}>What the server stores</div>
      </div>
      <Device label="Tilde’s laptop" />
    </div>
  );
}
