// Placeholder until this page lands: shows its route name.
export default function Landing() {
  return <main data-route="/landing">/landing</main>;
}
