import { LiveMark3D } from "@/frame/mark3d/LiveMark3D";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import { wordColour, type Tone } from "./palette";

/** The live 3D mark over the word. */
export function StackedLogo({ tone }: { tone: Tone }) {
  return (
    <div className="grid place-items-center gap-3">
      <LiveMark3D size={130} />
      <span className="brand-word" style={{ fontSize: 76, color: wordColour(tone) }}>
        kivo
      </span>
    </div>
  );
}

/** The still 3D mark beside the word, the word 0.8 times the mark's height. */
export function LogoLockup({ tone, size = 56 }: { tone: Tone; size?: number }) {
  return (
    <div className="flex items-center gap-3">
      <Mark3DImage size={size} />
      <span className="brand-word" style={{ fontSize: size * 0.8, color: wordColour(tone) }}>
        kivo
      </span>
    </div>
  );
}
