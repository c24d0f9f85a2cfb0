// Fixed colours of the brand pages: they look the same in every system theme.
import { BRAND } from "@/frame/brand/mark";

export const PAGE = { background: "#F4F5F8", text: BRAND.ink, muted: "#5B6275" } as const;
export const LIGHT_CARD = { background: "#FFFFFF", borderColor: "#E5E7EE" } as const;
export const DARK_CARD = { background: "#0E0D16", borderColor: "#0E0D16", color: "#C9CCD8" } as const;

export type Tone = "light" | "dark";

export const cardColours = (tone: Tone) => (tone === "dark" ? DARK_CARD : LIGHT_CARD);
export const wordColour = (tone: Tone) => (tone === "dark" ? BRAND.white : BRAND.ink);
