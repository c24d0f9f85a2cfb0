import type { ReactNode } from "react";
import { StrokeIcon as Stroke } from "@/frame/StrokeIcon";
import type { SectionKey } from "./sections";

// 17px stroke drawings for the section tiles, and the sheet's chevrons and cross.

const SECTION_PATHS: Record<SectionKey, ReactNode> = {
  profile: (
    <>
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21c0-4 3.6-7 8-7s8 3 8 7" />
    </>
  ),
  company: (
    <>
      <path d="M4 21V5l8-3v19M12 8l8 3v10M3 21h18" />
      <path d="M8 8h.01M8 12h.01M8 16h.01M16 14h.01M16 17h.01" />
    </>
  ),
  appearance: <path d="M5 5h14M12 5v15M9 20h6" />,
  reactions: <path d="M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z" />,
  sounds: (
    <>
      <path d="M4 9v6h4l5 4V5L8 9z" />
      <path d="M16.5 8.5a5 5 0 0 1 0 7M19 6a8.5 8.5 0 0 1 0 12" />
    </>
  ),
  privacy: (
    <>
      <rect x="5" y="11" width="14" height="10" rx="2" />
      <path d="M8 11V7a4 4 0 0 1 8 0v4" />
    </>
  ),
  account: (
    <>
      <path d="M14 4h5v16h-5" />
      <path d="M10 8l-4 4 4 4M6 12h10" />
    </>
  ),
};

export function SectionIcon({ section }: { section: SectionKey }) {
  return <Stroke>{SECTION_PATHS[section]}</Stroke>;
}

export function ChevronRight() {
  return (
    <Stroke size={16}>
      <path d="M9 6l6 6-6 6" />
    </Stroke>
  );
}

export function ChevronLeft() {
  return (
    <Stroke size={18}>
      <path d="M15 6l-6 6 6 6" />
    </Stroke>
  );
}

export function CrossIcon() {
  return (
    <Stroke size={18}>
      <path d="M6 6l12 12M18 6L6 18" />
    </Stroke>
  );
}

export function CameraIcon() {
  return (
    <Stroke size={13}>
      <path d="M4 8h3l2-3h6l2 3h3v11H4z" />
      <circle cx="12" cy="13" r="3.5" />
    </Stroke>
  );
}

export function PlayIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <path d="M2 1l7 4-7 4z" fill="currentColor" />
    </svg>
  );
}
