"use client";

import { personHue } from "@/frame/hue";
import { pebbleRadius, SHAPE_BLURB, SHAPE_LABEL, SHAPES, type Shape } from "@/frame/shapes";
import type { CSSProperties } from "react";
import "./shapePicker.css";

export type ShapePickerProps = { value: string; onChange: (shape: Shape) => void; myColor?: number };

/** One card per message shape, each previewing two bubbles in that shape. */
export function ShapePicker({ value, onChange, myColor = 4 }: ShapePickerProps) {
  // The sample person never shares the member's hue.
  const sampleHue = personHue(myColor === 2 ? 0 : 2);
  const myHue = personHue(myColor);
  return (
    <div className="shape-grid" role="radiogroup" aria-label="Message shape">
      {SHAPES.map((id) => {
        const on = id === value;
        return (
          <button key={id} type="button" role="radio" aria-checked={on} className={on ? "shape-card on" : "shape-card"} onClick={() => onChange(id)}>
            <div className="convo s5 shape-stage" data-shape={id}>
              <div className={`msg ${sampleHue}`}>
                <span className={`msg-av av ${sampleHue}`} style={{ width: "var(--av)", height: "var(--av)", fontSize: "9px" }}>
                  TB
                </span>
                <div className="msg-col">
                  <div className="bubble" style={{ "--pebble": pebbleRadius(id + "-a") } as CSSProperties}>
                    Syllabus is done 🎉
                  </div>
                </div>
              </div>
              <div className={`msg mine ${myHue}`}>
                <div className="msg-col">
                  <div className="bubble" style={{ "--pebble": pebbleRadius(id + "-b") } as CSSProperties}>
                    Brilliant, thank you!
                  </div>
                </div>
              </div>
            </div>
            <div className="shape-meta">
              <b>
                {SHAPE_LABEL[id]}
                {id === "kivo" && <span className="shape-default">Default</span>}
              </b>
              <span>{SHAPE_BLURB[id]}</span>
            </div>
          </button>
        );
      })}
    </div>
  );
}
