"use client";

import { useCallback, useState, type KeyboardEvent } from "react";
import { useRouter } from "next/navigation";
import { errorText } from "@/frame/errorText";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { useStartCompany } from "./joining";
import { NameField } from "./fields";
import "./setup.css";
import "./companyMenu.css";

export type NewCompanyDialogProps = { onClose: () => void };

/** Creates a further company from the switcher and moves to it. */
export function NewCompanyDialog({ onClose }: NewCompanyDialogProps) {
  const router = useRouter();
  const createCompany = useStartCompany();
  const [name, setName] = useState("");
  const [dept, setDept] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Escape closes it, even while it is creating.
  useCloseOnEscape(true, useCallback(() => onClose(), [onClose]));

  async function create() {
    if (busy || !name.trim()) return;
    setBusy(true);
    setError(null);
    try {
      await createCompany(name, dept);
      onClose();
      router.push("/");
    } catch (failure) {
      setError(errorText(failure, "Couldn't create that company."));
      setBusy(false);
    }
  }
  const onEnter = (event: KeyboardEvent) => {
    if (event.key === "Enter") create();
  };

  return (
    <div className="crop-back" role="dialog" aria-modal="true" aria-label="New company">
      <div className="co-sheet">
        <h2 className="crop-title">New company</h2>
        <p className="crop-hint">Its own people, Duets, Loops and Commons — nothing crosses between companies.</p>
        <NameField label="Company name" autoFocus value={name} onChange={setName} onKeyDown={onEnter} />
        <NameField label="Your department" optional value={dept} onChange={setDept} onKeyDown={onEnter} />
        {error && <p className="nc-error">{error}</p>}
        <div className="crop-actions">
          <button type="button" className="btn" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={busy || !name.trim()} onClick={create}>
            {busy ? "Creating…" : "Create"}
          </button>
        </div>
      </div>
    </div>
  );
}
