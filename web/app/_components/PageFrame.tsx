import type { ReactNode } from "react";
import { PhoneTop } from "@/spaces/PhoneTop";
import { Rail } from "@/spaces/Rail";
import { TabBar } from "@/spaces/TabBar";

/**
 * The navigation around an app page other than home: the rail beside it on wide
 * screens (mounted but hidden on narrow ones) and, for the tab bar's own pages,
 * the phone top bar above it and the tab bar below.
 */
export function PageFrame({ tab, children }: { tab?: "notes" | "reminders"; children: ReactNode }) {
  return (
    <div className="app-shell flex">
      <div className="hidden md:flex">
        <Rail />
      </div>
      {tab ? (
        <div className="flex min-w-0 flex-1 flex-col">
          <PhoneTop />
          {children}
        </div>
      ) : (
        children
      )}
      {tab && <TabBar active={tab} />}
    </div>
  );
}
