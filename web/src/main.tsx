import { render } from 'preact';
import { createAppContext } from './app/create-context';
import { startingValues } from './app/controller';
import { installTelemetry } from './telemetry';
import { Root } from './app/Root';
import './styles/app.css';

// The window's one context: its cloud client and desktop port, which telemetry reports through.
const context = createAppContext({ start: startingValues() });
context.api.core.identity.start();
installTelemetry(context.api.core);
render(<Root context={context} />, document.getElementById('root')!);
