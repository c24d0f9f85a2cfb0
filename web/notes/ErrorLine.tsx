/** A failed edit's reason under the form that stays open. */
export function ErrorLine({ error }: { error: string | null }) {
  return error ? (
    <p role="alert" className="note-error">
      {error}
    </p>
  ) : null;
}
