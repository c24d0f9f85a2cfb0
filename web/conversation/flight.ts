// The flight of a sent message from the send button into its bubble, and the
// landing ring and splash. Built outside React, on the platform's animations.

import { playLand } from "@/frame/sound";

type Point = { x: number; y: number };

/** Keyframes along a curve from the launch point to the landing, with a pop at each end. */
export function flightFrames(d: Point): Keyframe[] {
  const c = { x: 0.35 * d.x, y: Math.min(d.y, 0) - 70 };
  const frames: Keyframe[] = [];
  for (let k = 0; k <= 12; k++) {
    const t = k / 12;
    const x = 2 * (1 - t) * t * c.x + t * t * d.x;
    const y = 2 * (1 - t) * t * c.y + t * t * d.y;
    const tx = 2 * (1 - t) * c.x + 2 * t * (d.x - c.x);
    const ty = 2 * (1 - t) * c.y + 2 * t * (d.y - c.y);
    const angle = (Math.atan2(ty, tx) * 180) / Math.PI - 90;
    const scale = t < 0.2 ? 0.55 + 2.25 * t : t > 0.85 ? 1 - (t - 0.85) * 2.4 : 1;
    frames.push({ offset: t, transform: `translate(${x}px, ${y}px) rotate(${angle}deg) scale(${scale})` });
  }
  return frames;
}

function spanAt(className: string, p: Point): HTMLSpanElement {
  const el = document.createElement("span");
  el.className = className;
  el.style.left = `${p.x}px`;
  el.style.top = `${p.y}px`;
  document.body.appendChild(el);
  return el;
}

const EASE_OUT = "cubic-bezier(.2,.7,.3,1)";
const CENTRED = "translate(-50%, -50%)";

/** A ring and five dots where the message lands. */
export function playLanding(p: Point): void {
  const ring = spanAt("send-ring", p);
  ring
    .animate([{ transform: `${CENTRED} scale(.2)`, opacity: 0.75 }, { transform: `${CENTRED} scale(2.4)`, opacity: 0 }], { duration: 620, easing: EASE_OUT })
    .finished.finally(() => ring.remove());
  for (let k = 0; k < 5; k++) {
    const angle = ((-160 + 35 * k) * Math.PI) / 180;
    const dist = 16 + (k % 2) * 8;
    const dot = spanAt("send-splash", p);
    dot
      .animate(
        [
          { transform: `${CENTRED} scale(1)`, opacity: 1 },
          { transform: `translate(calc(-50% + ${Math.cos(angle) * dist}px), calc(-50% + ${Math.sin(angle) * dist}px)) scale(.35)`, opacity: 0 },
        ],
        { duration: 460, easing: EASE_OUT },
      )
      .finished.finally(() => dot.remove());
  }
}

/** Flies the send marker from the launch point into the target's bottom corner. */
export function playFlight(launch: Point, target: Element): void {
  requestAnimationFrame(() => {
    const r = target.getBoundingClientRect();
    const land = { x: r.right - 12, y: r.bottom - 10 };
    const flyer = spanAt("send-flight", launch);
    const run = flyer.animate(flightFrames({ x: land.x - launch.x, y: land.y - launch.y }), { duration: 420, easing: "cubic-bezier(.45,.05,.55,.95)", fill: "forwards" });
    run.finished.then(
      () => {
        flyer.remove();
        playLanding(land);
        playLand();
      },
      () => flyer.remove(),
    );
  });
}
