"use client";

import { useEffect, useRef, useState } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import { MAX_PHOTO_BYTES } from "@/convex/shared/limits";
import type { Id } from "@/convex/_generated/dataModel";
import { Avatar } from "@/frame/Avatar";
import { errorText } from "@/frame/errorText";
import { usePhotoUploadUrl, useSetPhoto } from "@/data/profiles";
import { PhotoCropper } from "./PhotoCropper";
import { CameraIcon } from "./icons";
import "./photo.css";

export type PhotoPickerProps = { name: string; color: number; photo: string | null; onStatus: (text: string) => void };

/** How long a local preview's address outlives its upload. */
const PREVIEW_LIFE_MS = 30_000;
export const TOO_LARGE = "That photo is over 5 MB. Pick a smaller one.";

/** The avatar with a camera badge: add, change or remove the profile photo. */
export function PhotoPicker({ name, color, photo, onStatus }: PhotoPickerProps) {
  const { companyId } = useCompany();
  const uploadUrl = usePhotoUploadUrl();
  const setPhoto = useSetPhoto();
  const input = useRef<HTMLInputElement>(null);
  const [picked, setPicked] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const shown = photo ?? preview;
  const label = shown ? "Change photo" : "Add a photo";

  function pick(file: File | null) {
    if (file && file.size > MAX_PHOTO_BYTES) onStatus(TOO_LARGE);
    else setPicked(file);
  }

  async function upload(blob: Blob, company: Id<"companies">) {
    setBusy(true);
    const local = URL.createObjectURL(blob);
    setPreview(local);
    try {
      const address = await uploadUrl({ companyId: company });
      const answer = await fetch(address, { method: "POST", headers: { "Content-Type": blob.type }, body: blob });
      if (!answer.ok) throw new Error("The upload didn't go through.");
      const { storageId } = (await answer.json()) as { storageId: Id<"_storage"> };
      await setPhoto({ companyId: company, storageId });
      onStatus("Photo updated");
    } catch (failure) {
      setPreview(null);
      onStatus(errorText(failure, "Couldn't set that photo."));
    } finally {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        URL.revokeObjectURL(local);
        setPreview((p) => (p === local ? null : p));
      }, PREVIEW_LIFE_MS);
      timers.current.add(timer);
      setBusy(false);
    }
  }

  async function remove() {
    if (!companyId) return;
    setBusy(true);
    try {
      await setPhoto({ companyId, storageId: null });
      setPreview(null);
      onStatus("Photo removed");
    } catch (failure) {
      onStatus(errorText(failure, "Couldn't remove that photo."));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="photo-pick">
      <button
        type="button"
        className={busy ? "photo-disc is-busy" : "photo-disc"}
        aria-label={shown ? "Change your photo" : "Add a photo"}
        disabled={busy}
        onClick={() => input.current?.click()}
      >
        <Avatar name={name} color={color} photo={shown} size="64px" fontSize="22px" />
        <span className="photo-badge" aria-hidden="true">
          <CameraIcon />
        </span>
      </button>
      <div className="photo-side">
        <button type="button" className="photo-link" disabled={busy} onClick={() => input.current?.click()}>
          {label}
        </button>
        {shown && (
          <button type="button" className="photo-link photo-link-quiet" disabled={busy} onClick={() => void remove()}>
            Remove
          </button>
        )}
      </div>
      <p className="photo-note">Under 5 MB. Everyone on your team can see it.</p>
      <input
        ref={input}
        type="file"
        accept="image/*"
        className="sr-only"
        tabIndex={-1}
        aria-hidden="true"
        onChange={(e) => {
          pick(e.target.files?.[0] ?? null);
          e.target.value = "";
        }}
      />
      {picked && (
        <PhotoCropper
          file={picked}
          onCancel={() => setPicked(null)}
          onDone={(blob) => {
            setPicked(null);
            if (companyId) void upload(blob, companyId);
          }}
        />
      )}
    </div>
  );
}
