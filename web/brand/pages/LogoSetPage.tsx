import Link from "next/link";
import { Fragment, type ReactNode } from "react";
import { BRAND } from "@/frame/brand/mark";
import { BrandMark } from "@/frame/brand/BrandMark";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import { BrandCard } from "./BrandCard";
import { LogoLockup, StackedLogo } from "./Logos";
import { PAGE, type Tone } from "./palette";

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

type CardSpec = [tone: Tone, caption: string, content: ReactNode];

const SECTIONS: { title: string; grid: string; cards: CardSpec[] }[] = [
  {
    title: "Logo",
    grid: FOUR_UP,
    cards: [
      ["light", "Stacked · light", <StackedLogo key="s" tone="light" />],
      ["dark", "Stacked · dark", <StackedLogo key="s" tone="dark" />],
      ["light", "Lockup · light", <LogoLockup key="l" tone="light" />],
      ["dark", "Lockup · dark", <LogoLockup key="l" tone="dark" />],
    ],
  },
  {
    title: "App icons",
    grid: FOUR_UP,
    cards: [
      ["light", "App icon · dark (recommended)", <AppIcon key="i" tone="dark" />],
      ["light", "App icon · light", <AppIcon key="i" tone="light" />],
      ["dark", "Android notification · flat by rule", <BrandMark key="m" size={80} variant="silhouette" />],
      ["light", "One colour · flat, for print", <BrandMark key="m" size={80} variant="mono" />],
    ],
  },
  {
    title: "Small sizes",
    grid: "grid gap-3.5 sm:grid-cols-3",
    cards: [
      ["light", "3D still · 16 / 24 / 32 / 64", <SizeRow key="r" mark={(size) => <Mark3DImage size={size} />} />],
      ["light", "One colour · 16 / 24 / 32 / 64", <SizeRow key="r" mark={(size) => <BrandMark size={size} variant="mono" />} />],
      ["dark", "3D still on dark", <SizeRow key="r" mark={(size) => <Mark3DImage size={size} />} />],
    ],
  },
];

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

        {SECTIONS.map((section) => (
          <Section key={section.title} title={section.title} grid={section.grid}>
            {section.cards.map(([tone, caption, content]) => (
              <BrandCard key={caption} tone={tone} caption={caption} className={CARD}>
                {content}
              </BrandCard>
            ))}
          </Section>
        ))}
      </div>
    </main>
  );
}
