import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { PageFrame } from "@/spaces/PageFrame";

export default function RemindersPage() {
  return (
    <AppGate>
      <Suspense>
        <PageFrame tab="reminders">
          <main data-page="reminders" className="flex-1" />
        </PageFrame>
      </Suspense>
    </AppGate>
  );
}
