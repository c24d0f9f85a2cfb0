"use client";

import { useEffect, useState, type CSSProperties } from "react";
import { SHAPES, type Shape } from "@/convex/shared/preferences";
import { SHAPE_LABEL } from "@/frame/shapes";
import { prefersReducedMotion } from "../../landing/motionPref";
import { DemoAvatar } from "../ChatPieces";
import { PEOPLE } from "../people";
import c from "./cards.module.css";
import { SHAPES_CYCLE_MS, larger, smaller } from "./cardLogic";

/** "Make it yours": the message shapes, cycling until one is picked, and the text size. */
export function ShapeCard() {
  const [shape, setShape] = useState<Shape>(SHAPES[0]);
  const [auto, setAuto] = useState(true);
  const [scale, setScale] = useState(1);

  useEffect(() => {
    if (!auto || prefersReducedMotion()) return;
    const timer = setInterval(() => setShape((s) => SHAPES[(SHAPES.indexOf(s) + 1) % SHAPES.length]), SHAPES_CYCLE_MS);
    return () => clearInterval(timer);
  }, [auto]);

  return (
    <div className={c.shapeCard}>
      <div className={c.shapeStage} style={{ "--fs": scale } as CSSProperties}>
        <div className={c.shapeRow}>
          <DemoAvatar who="brenna" />
          <div className={c.shapeBub} data-shape={shape} style={PEOPLE.brenna.style}>
            Sports day moved to Friday.
          </div>
        </div>
        <div className={`${c.shapeRow} ${c.shapeRowMine}`}>
          <div className={c.shapeBub} data-shape={shape} data-mine="" style={PEOPLE.you.style}>
            Noted — I’ll tell 7B.
          </div>
        </div>
      </div>
      <div className={c.shapeControls}>
        <div className={c.shapeChips} role="radiogroup" aria-label="Message shape">
          {SHAPES.map((s) => (
            <button
              key={s}
              type="button"
              role="radio"
              aria-checked={s === shape}
              onClick={() => {
                setAuto(false);
                setShape(s);
              }}
            >
              {SHAPE_LABEL[s]}
            </button>
          ))}
        </div>
        <div className={c.sizeBtns}>
          <button type="button" aria-label="Smaller text" onClick={() => setScale(smaller)}>
            A<sup>−</sup>
          </button>
          <button type="button" aria-label="Larger text" onClick={() => setScale(larger)}>
            A<sup>+</sup>
          </button>
        </div>
      </div>
    </div>
  );
}
