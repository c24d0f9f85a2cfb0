"use client";

import { useCallback, useEffect, useRef, useState, type PointerEvent, type WheelEvent } from "react";
import { START_VIEW, canvasRatio, clampView, cropSquare, drawRect, panBy, stageSide, wheelFactor, zoomAbout, type CropView } from "./cropGeometry";
import { UNREADABLE, cropToJpeg, loadPicture, type LoadedPicture } from "./loadPicture";

export type PhotoCropperProps = { file: File; onCancel: () => void; onDone: (blob: Blob) => void };

const HINT = "Drag to move, pinch or scroll to zoom. What's in the circle is what people see.";

type Point = { x: number; y: number };
const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** The stage's side, measured again on every window resize. */
function useStageSide(): number {
  const [side, setSide] = useState(288);
  useEffect(() => {
    const measure = () => setSide(stageSide(window.innerWidth, window.innerHeight));
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);
  return side;
}

/** The picked file decoded; released when the file changes or the cropper goes away. */
function usePicture(file: File): { picture: LoadedPicture | null; error: string | null } {
  const [state, setState] = useState<{ file: File; picture: LoadedPicture | null; error: string | null }>({ file, picture: null, error: null });
  useEffect(() => {
    let held: LoadedPicture | null = null;
    let gone = false;
    loadPicture(file).then(
      (picture) => {
        if (gone) picture.release();
        else {
          held = picture;
          setState({ file, picture, error: null });
        }
      },
      (failure: unknown) => !gone && setState({ file, picture: null, error: failure instanceof Error ? failure.message : UNREADABLE }),
    );
    return () => {
      gone = true;
      held?.release();
    };
  }, [file]);
  return state.file === file ? state : { picture: null, error: null };
}

/** Drag and zoom a picture under a circular mask; "Use photo" hands over a 512 × 512 JPEG. */
export function PhotoCropper({ file, onCancel, onDone }: PhotoCropperProps) {
  const stage = useStageSide();
  const { picture, error: loadError } = usePicture(file);
  const [cropError, setCropError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const canvas = useRef<HTMLCanvasElement>(null);
  const view = useRef<CropView>(START_VIEW);
  const pointers = useRef(new Map<number, Point>());
  const spread = useRef(0);

  const draw = useCallback(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx || !picture) return;
    const ratio = canvasRatio(window.devicePixelRatio);
    const backing = Math.round(stage * ratio);
    if (el.width !== backing || el.height !== backing) {
      el.width = backing;
      el.height = backing;
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, stage, stage);
    const r = drawRect(view.current, picture, stage);
    ctx.drawImage(picture.source, r.x, r.y, r.w, r.h);
  }, [picture, stage]);

  useEffect(() => {
    if (!picture) return;
    view.current = clampView(view.current, picture, stage);
    draw();
  }, [picture, stage, draw]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onCancel();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);

  const apply = (next: CropView) => {
    view.current = next;
    draw();
  };
  const at = (event: { clientX: number; clientY: number; currentTarget: Element }): Point => {
    const box = event.currentTarget.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    pointers.current.set(event.pointerId, at(event));
    const [a, b] = [...pointers.current.values()];
    if (pointers.current.size === 2) spread.current = distance(a, b);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const last = pointers.current.get(event.pointerId);
    if (!last || !picture) return;
    const now = at(event);
    pointers.current.set(event.pointerId, now);
    if (pointers.current.size >= 2) {
      const [a, b] = [...pointers.current.values()];
      const d = distance(a, b);
      if (spread.current > 0 && d > 0) apply(zoomAbout(view.current, d / spread.current, (a.x + b.x) / 2, (a.y + b.y) / 2, picture, stage));
      spread.current = d;
      return;
    }
    apply(panBy(view.current, now.x - last.x, now.y - last.y, picture, stage));
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    pointers.current.delete(event.pointerId);
    const rest = [...pointers.current.values()];
    spread.current = rest.length === 2 ? distance(rest[0], rest[1]) : 0;
  };
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    if (!picture) return;
    const p = at(event);
    apply(zoomAbout(view.current, wheelFactor(event.deltaY), p.x, p.y, picture, stage));
  };

  async function use() {
    if (!picture) return;
    setBusy(true);
    try {
      onDone(await cropToJpeg(picture, cropSquare(view.current, picture, stage)));
    } catch (failure) {
      setCropError(failure instanceof Error ? failure.message : UNREADABLE);
      setBusy(false);
    }
  }

  return (
    <div className="crop-back" role="dialog" aria-modal="true" aria-label="Position your photo">
      <div className="crop-sheet">
        <h3 className="crop-title">Position your photo</h3>
        <p className="crop-hint">{cropError ?? loadError ?? HINT}</p>
        <div
          className="crop-stage"
          style={{ width: stage, height: stage }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerEnd}
          onPointerCancel={onPointerEnd}
          onWheel={onWheel}
        >
          <canvas ref={canvas} style={{ width: stage, height: stage }} />
          <div className="crop-ring" aria-hidden="true" />
        </div>
        <div className="crop-actions">
          <button type="button" className="btn" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={!picture || busy} onClick={() => void use()}>
            Use photo
          </button>
        </div>
      </div>
    </div>
  );
}
