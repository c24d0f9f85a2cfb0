// Stand-ins for pieces one feature shows and another owns, for a feature's tests.

/** The reminder picker: one choice, "Tomorrow morning", a day from now. */
export function ReminderPickerStandIn({ onChange }: { value: number | null; onChange: (t: number | null) => void }) {
  return (
    <div className="reminder-picker">
      <button type="button" onClick={() => onChange(Date.now() + 86_400_000)}>
        Tomorrow morning
      </button>
    </div>
  );
}
