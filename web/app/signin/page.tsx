// Placeholder until this page lands: shows its route name.
export default function SignInPage() {
  return <main data-route="/signin">/signin</main>;
}
