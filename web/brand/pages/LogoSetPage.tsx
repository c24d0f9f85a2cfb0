import Link from "next/link";
import { Fragment, type ReactNode } from "react";
import { BRAND } from "@/frame/brand/mark";
import { BrandMark } from "@/frame/brand/BrandMark";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import { BrandCard } from "./BrandCard";
import { LogoLockup, StackedLogo } from "./Logos";
import { PAGE } from "./palette";

const CARD = "grid min-h-[220px] place-items-center gap-3 rounded-[18px] border p-6";
const FOUR_UP = "grid gap-3.5 sm:grid-cols-2 lg:grid-cols-4";
const SMALL_SIZES = [16, 24, 32, 64];

function Section({ title, grid, children }: { title: string; grid: string; children: ReactNode }) {
  return (
    <>
      <h2 className="tag mb-3 mt-8">{title}</h2>
      <div className={grid}>{children}</div>
    </>
  );
}

function SizeRow({ mark }: { mark: (size: number) => ReactNode }) {
  return (
    <div className="flex items-end gap-5">
      {SMALL_SIZES.map((size) => (
        <Fragment key={size}>{mark(size)}</Fragment>
      ))}
    </div>
  );
}

function AppIcon({ tone }: { tone: "light" | "dark" }) {
  return (
    <img
      src={`/brand/kivo-app-icon-3d-${tone}.png`}
      alt={tone === "dark" ? "App icon, dark" : "App icon, light"}
      width={140}
      height={140}
      className="rounded-[22.5%] shadow-lg"
      style={tone === "light" ? { outline: "1px solid #E5E7EE" } : undefined}
    />
  );
}

/** /brand: the logo set. */
export function LogoSetPage() {
  return (
    <main className="min-h-dvh overflow-y-auto" style={{ background: PAGE.background, color: PAGE.text }}>
      <div className="mx-auto max-w-[1100px] px-6 pb-16 pt-8">
        <h1 className="text-[22px] font-bold">Kivo — logo set</h1>
        <p className="mb-6 text-[14px]" style={{ color: PAGE.muted }}>
          The mark is 3D — rendered live where it’s large, a still where it’s small.{" "}
          <Link href="/brand/3d" className="font-semibold underline" style={{ color: BRAND.blue }}>
            See it turning
          </Link>
        </p>

        <Section title="Logo" grid={FOUR_UP}>
          <BrandCard tone="light" caption="Stacked · light" className={CARD}>
            <StackedLogo tone="light" />
          </BrandCard>
          <BrandCard tone="dark" caption="Stacked · dark" className={CARD}>
            <StackedLogo tone="dark" />
          </BrandCard>
          <BrandCard tone="light" caption="Lockup · light" className={CARD}>
            <LogoLockup tone="light" />
          </BrandCard>
          <BrandCard tone="dark" caption="Lockup · dark" className={CARD}>
            <LogoLockup tone="dark" />
          </BrandCard>
        </Section>

        <Section title="App icons" grid={FOUR_UP}>
          <BrandCard tone="light" caption="App icon · dark (recommended)" className={CARD}>
            <AppIcon tone="dark" />
          </BrandCard>
          <BrandCard tone="light" caption="App icon · light" className={CARD}>
            <AppIcon tone="light" />
          </BrandCard>
          <BrandCard tone="dark" caption="Android notification · flat by rule" className={CARD}>
            <BrandMark size={80} variant="silhouette" />
          </BrandCard>
          <BrandCard tone="light" caption="One colour · flat, for print" className={CARD}>
            <BrandMark size={80} variant="mono" />
          </BrandCard>
        </Section>

        <Section title="Small sizes" grid="grid gap-3.5 sm:grid-cols-3">
          <BrandCard tone="light" caption="3D still · 16 / 24 / 32 / 64" className={CARD}>
            <SizeRow mark={(size) => <Mark3DImage size={size} />} />
          </BrandCard>
          <BrandCard tone="light" caption="One colour · 16 / 24 / 32 / 64" className={CARD}>
            <SizeRow mark={(size) => <BrandMark size={size} variant="mono" />} />
          </BrandCard>
          <BrandCard tone="dark" caption="3D still on dark" className={CARD}>
            <SizeRow mark={(size) => <Mark3DImage size={size} />} />
          </BrandCard>
        </Section>
      </div>
    </main>
  );
}
