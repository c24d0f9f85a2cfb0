"use client";

import { useEffect, useState } from "react";
import { useE2EE } from "@/sealing/E2EEProvider";
import { fingerprint } from "@/sealing/primitives";

/** The fingerprint of a public key; a result for an older key, or after unmounting, is dropped. */
function useFingerprint(publicKey: string | null): string | null {
  const [shown, setShown] = useState<string | null>(null);
  useEffect(() => {
    if (publicKey === null) return;
    let current = true;
    fingerprint(publicKey).then(
      (text) => current && setShown(text),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [publicKey]);
  return shown;
}

/** End-to-end encryption on this device: its state, the key's fingerprint, and locking. */
export function PrivacySection() {
  const { phase, publicKey, lock } = useE2EE();
  const print = useFingerprint(publicKey);
  const ready = phase === "ready";
  return (
    <div className="settings-card">
      <h3>End-to-end encryption</h3>
      <p>
        Your messages, files and note remarks are locked on your device before they&apos;re sent, so only the people in a conversation can read them
        — not the people who run Kivo, and not anyone with database access.
      </p>
      <div className={ready ? "enc-status" : "enc-status locked"}>
        <i />
        {ready ? "Unlocked on this device" : "Locked"}
      </div>
      {print !== null && (
        <p className="enc-fp">
          Your key fingerprint <code>{print}</code>
          <br />
          It changes only if you reset your passphrase.
        </p>
      )}
      <div className="settings-actions">
        <button type="button" className="btn btn-ghost" onClick={() => void lock()}>
          Lock this device
        </button>
      </div>
    </div>
  );
}
