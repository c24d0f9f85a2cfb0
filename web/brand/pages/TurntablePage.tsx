import { BrandMark } from "@/frame/brand/BrandMark";
import { MARK3D } from "@/frame/mark3d/mark3d";
import { BrandCard } from "./BrandCard";
import { MarkTurntable } from "./MarkTurntable";
import { PAGE } from "./palette";

const CARD = "grid place-items-center gap-3 rounded-[22px] border p-6";

/** /brand/3d: three live marks to turn with the pointer. */
export function TurntablePage() {
  return (
    <main className="min-h-dvh overflow-y-auto" style={{ background: PAGE.background, color: "#0B1022" }}>
      <div className="mx-auto max-w-[1100px] px-6 pb-16 pt-8">
        <h1 className="text-[22px] font-bold">Kivo — the mark in 3D</h1>
        <p className="mb-6 text-[14px]" style={{ color: PAGE.muted }}>
          Rendered live on the GPU. Drag any of them to turn it.
        </p>
        <div className="grid gap-4 lg:grid-cols-[1.5fr_1fr]">
          <BrandCard tone="light" caption="3D" className={CARD}>
            <MarkTurntable box={520} phase={0} />
          </BrandCard>
          <div className="grid gap-4">
            <BrandCard tone="light" caption="Flat today · 3D" className={CARD}>
              <div className="flex items-center gap-2">
                <div className="grid place-items-center" style={{ width: 150, height: 250 }}>
                  <BrandMark size={Math.round(250 * MARK3D.height)} />
                </div>
                <MarkTurntable box={250} phase={900} />
              </div>
            </BrandCard>
            <BrandCard tone="dark" caption="On dark" className={CARD}>
              <MarkTurntable box={250} phase={2200} />
            </BrandCard>
          </div>
        </div>
      </div>
    </main>
  );
}
