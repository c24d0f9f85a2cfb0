import type { Metadata, Viewport } from "next";
import type { ReactNode } from "react";
import { preload } from "react-dom";
import { ConvexClientProvider } from "@/frame/ConvexClientProvider";
import { FrameEffects } from "@/frame/FrameEffects";
import { ReadingSpaceProvider } from "@/frame/readingSpace";
import { Alerts } from "@/app/_components/Alerts";
import { E2EEProvider } from "@/sealing/E2EEProvider";
import { CompanyProvider } from "@/accounts/CompanyProvider";
import { FONT_FILES, FONT_VARIABLE_CLASSES } from "@/frame/fonts";
// Font faces first, then the global stylesheet.
import "@/styles/fonts.css";
import "@/styles/globals.css";

export const metadata: Metadata = {
  title: "Kivo",
  description: "Kivo — Duets, Loops and the Commons: conversation for your team.",
  icons: {
    icon: [
      { url: "/favicon.ico", sizes: "48x48", type: "image/x-icon" },
      { url: "/icon.png", sizes: "512x512", type: "image/png" },
    ],
    apple: [{ url: "/apple-icon.png", sizes: "180x180", type: "image/png" }],
  },
};

export const viewport: Viewport = {
  width: "device-width",
  initialScale: 1,
  viewportFit: "cover",
  themeColor: [
    { media: "(prefers-color-scheme: light)", color: "#FFFFFF" },
    { media: "(prefers-color-scheme: dark)", color: "#0E0D16" },
  ],
};

export default function RootLayout({ children }: { children: ReactNode }) {
  for (const href of FONT_FILES) preload(href, { as: "font", type: "font/woff2", crossOrigin: "anonymous" });
  return (
    <html lang="en" suppressHydrationWarning>
      <body className={FONT_VARIABLE_CLASSES}>
        {/* The provider tree: auth, sealing, the active company, the space being read, the frame's effects, then the page. */}
        <ConvexClientProvider>
          <E2EEProvider>
            <CompanyProvider>
              <ReadingSpaceProvider>
                <FrameEffects />
                <Alerts />
                {children}
              </ReadingSpaceProvider>
            </CompanyProvider>
          </E2EEProvider>
        </ConvexClientProvider>
      </body>
    </html>
  );
}
